/*
 * Checks page labels in both directions: ranges saved through save_edited_pdf are read back by
 * pypdf and by read_page_labels, and label trees written by hand are read without a save. Labels
 * are compared as text, page by page, so reading the ranges and wording a number are tested
 * together. Page indexes count from 0 throughout. The last test needs no file and asks
 * page_label_text directly.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <chrono>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/structure/page_labels.hpp"
#include "pdfedit/structure/page_labels_writer.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Saves the pages in their own order and without marks, so that the labels are the only edit. A
// failed save is reported here and gives empty bytes.
base::Bytes save_with_labels(const base::SharedBytes& source, std::uint64_t pages,
                             std::vector<PageLabelRange> labels) {
  DocumentEdits edits;
  edits.page_labels = std::move(labels);
  auto saved = save_edited_pdf(source, testing::pages_in_order(pages), {}, edits);
  EXPECT_TRUE(saved.ok()) << saved.error();
  return saved.ok() ? std::move(*saved) : base::Bytes{};
}

// A file whose catalog holds /PageLabels given in qpdf syntax; "ROOT" stands for the label
// tree's own object and "LABEL" for an indirect << /S /D /St 7 >>.
base::SharedBytes with_label_tree(int pages, const std::string& tree) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(pages)));
  // Both objects exist before the text is parsed, since their numbers have to be put into it. The
  // node starts empty and is filled afterwards, which lets a tree list itself as its own kid.
  QPDFObjectHandle node = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  QPDFObjectHandle label = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /S /D /St 7 >>"));
  std::string text = tree;
  for (const auto& [name, object] : {std::pair{std::string("ROOT"), node}, {"LABEL", label}}) {
    const std::string ref = object.getObjGen().unparse(' ') + " R";
    // The search goes on from the place just replaced. A reference such as "7 0 R" contains
    // neither name, so it cannot match again.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at))
      text.replace(at, name.size(), ref);
  }
  QPDFObjectHandle parsed = QPDFObjectHandle::parse(pdf.get(), text);
  // The keys are copied into the existing node, because the references put in for ROOT already
  // name that object.
  for (const auto& key : parsed.getKeys()) node.replaceKey(key, parsed.getKey(key));
  pdf->getRoot().replaceKey("/PageLabels", node);
  return base::share(testing::write_test_pdf(*pdf));
}

std::vector<std::string> labels_of(const std::vector<PageLabelRange>& ranges, int pages) {
  std::vector<std::string> out;
  for (int p = 0; p < pages; ++p) out.push_back(page_label_text(ranges, p));
  return out;
}

TEST(PageLabels, written_ranges_read_back_in_pypdf_and_here) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(10));
  // A range is its prefix, the index of its first page, its first number and its style: the second
  // one starts again at 1 on the fifth page.
  auto saved = save_with_labels(
      source, 10, {{"", 0, 1, PageLabelStyle::LowerRoman}, {"", 4, 1, PageLabelStyle::Decimal}});
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  const std::string run = testing::read_with(
      saved, {"/usr/bin/python3", "-c",
              "import sys\nfrom pypdf import PdfReader\nprint(','.join(PdfReader(sys.argv[1])."
              "page_labels))",
              "{}"});
  EXPECT_EQ(run, "i,ii,iii,iv,1,2,3,4,5,6\n");
  const auto ranges = read_page_labels(base::share(saved));
  EXPECT_EQ(labels_of(ranges, 10),
            (std::vector<std::string>{"i", "ii", "iii", "iv", "1", "2", "3", "4", "5", "6"}));

  // An empty edited list takes the labels out of the file.
  auto cleared = save_with_labels(base::share(saved), 10, {});
  EXPECT_TRUE(read_page_labels(base::share(cleared)).empty());
  // An empty tree would also read as no ranges, so the catalog itself is looked at.
  auto pdf = testing::parse_test_pdf(cleared);
  EXPECT_FALSE(pdf->getRoot().hasKey("/PageLabels"));
}

TEST(PageLabels, written_dictionaries_hold_only_what_differs_from_the_defaults) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(6));
  // No range starts at index 0, so the written tree gains a plain decimal one there. The range at
  // 6 is past the last index, 5, and is left out.
  auto saved = save_with_labels(source, 6,
                                {{"", 2, 1, PageLabelStyle::Decimal},
                                 {"Annex \xC3\xA9-", 4, 3, PageLabelStyle::UpperLetters},
                                 {"Cover", 5, 1, PageLabelStyle::PrefixOnly},
                                 {"gone", 6, 1, PageLabelStyle::Decimal}});
  auto pdf = testing::parse_test_pdf(saved);
  // A first number of 1 is not written, and a label that is only a prefix has no /S. The prefix
  // with an accent becomes UTF-16 with its byte order mark; plain "Cover" stays a simple string.
  EXPECT_EQ(pdf->getRoot().getKey("/PageLabels").unparse(),
            "<< /Nums [ 0 << /S /D >> 2 << /S /D >> 4 << /P <feff0041006e006e0065007800200"
            "0e9002d> /S /A /St 3 >> 5 << /P (Cover) >> ] >>");
  EXPECT_EQ(labels_of(read_page_labels(base::share(saved)), 6),
            (std::vector<std::string>{"1", "2", "1", "2", "Annex \xC3\xA9-C", "Cover"}));
}

TEST(PageLabels, label_trees_from_files) {
  struct Case {
    const char* tree;
    std::vector<std::string> labels;
  };
  // In the second tree /St 0 counts as 1, and the string at 4 is no label, so the count from 7
  // runs on to 9. In the third an unknown style leaves only the prefix, the key -1 is ignored, and
  // 52 and 53 give "zz" and "aaa". The last two differ by one level: labels nine levels below the
  // root are not read, at eight they are.
  const Case cases[] = {
      {"<< /Nums [0 << /S /r >> 4 << /S /D >>] >>", {"i", "ii", "iii", "iv", "1"}},
      {"<< /Kids [<< /Nums [0 << /S /A /St 0 >> 2 LABEL 4 (no label)] >>] >>",
       {"A", "B", "7", "8", "9"}},
      {"<< /Nums [0 << /S /Roman /P (x) >> -1 << /S /D >> 3 << /S /a /St 52 >>] >>",
       {"x", "x", "x", "zz", "aaa"}},
      {"<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids "
       "[<< /Nums [0 << /S /R >>] >>] >>] >>] >>] >>] >>] >>] >>] >>] >>",
       {"1", "2", "3", "4", "5"}},
      {"<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids [<< /Kids "
       "[<< /Nums [0 << /S /R >>] >>] >>] >>] >>] >>] >>] >>] >>] >>",
       {"I", "II", "III", "IV", "V"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(labels_of(read_page_labels(with_label_tree(5, c.tree)), 5), c.labels) << c.tree;
  }
  EXPECT_TRUE(read_page_labels(base::share(std::string_view("not a pdf"))).empty());
}

TEST(PageLabels, crafted_trees_finish_quickly_with_short_labels) {
  // The root lists itself fifty times, so following every listing would multiply the work by fifty
  // at each level. Written out in full, 4000000 in letters would take 153,847 of them, and the
  // Roman number millions of M's.
  std::string kids;
  for (int i = 0; i < 50; ++i) kids += "ROOT ";
  const auto start = std::chrono::steady_clock::now();
  auto ranges = read_page_labels(with_label_tree(
      3,
      "<< /Kids [" + kids + "] /Nums [0 << /S /R /St 4294967295 >> 1 << /S /a /St 4000000 >>] >>"));
  const auto labels = labels_of(ranges, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(labels, (std::vector<std::string>{"4294967295", "4000000", "4000001"}));
}

TEST(PageLabels, numbers_above_the_caps_fall_back_to_digits) {
  struct Case {
    PageLabelStyle style;
    std::uint32_t first;
    std::string label;
  };
  // Roman numbers go up to 4999 and letters up to a hundred of them: 2600 is 26 times 100, so it
  // is still a row of Z, while 2601 would need 101 letters.
  const Case cases[] = {
      {PageLabelStyle::UpperRoman, 4999, "MMMMCMXCIX"},
      {PageLabelStyle::LowerRoman, 5000, "5000"},
      {PageLabelStyle::UpperLetters, 2600, std::string(100, 'Z')},
      {PageLabelStyle::LowerLetters, 2601, "2601"},
      {PageLabelStyle::UpperLetters, 4294967295u, "4294967295"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page_label_text({{"", 0, c.first, c.style}}, 0), c.label) << c.first;
  // Past the largest number the count wraps, as a 32-bit number does.
  EXPECT_EQ(page_label_text({{"", 0, 4294967295u, PageLabelStyle::Decimal}}, 1), "0");
}

}  // namespace
}  // namespace pdfedit
