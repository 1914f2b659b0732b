/*
 * Saves PDFs with some of their pages left out and checks what becomes of the outline items, named
 * destinations, links and opening action that led to a cut page. The first test runs over corpus
 * files and judges each result from outside, with qpdf's check and a Python script; the second
 * builds a small document by hand and reads the saved objects back. Both turn page indices into
 * the page list through the same helper and pass no marks, so what changes comes from the choice
 * of pages.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <fstream>
#include <iterator>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

using testing::read_corpus;

// The indices count from 0 and the second field from 1, so index 3 gives {FilePage{3}, 4, 0}. The
// order given is kept, which is how the case {3, 0} asks for its pages reversed. A repeated index
// would repeat that second field too.
std::vector<PageEntry> pages_at(const std::vector<std::uint64_t>& indices) {
  std::vector<PageEntry> pages;
  for (std::uint64_t index : indices) pages.push_back({FilePage{index}, index + 1, 0});
  return pages;
}

// With a count of 117, starting from 0 gives 0, 2, up to 116, which is 59 pages, and starting from
// 1 gives 1, 3, up to 115, which is 58. The two cases together take each page once.
std::vector<std::uint64_t> every_other(std::uint64_t count, std::uint64_t from) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t i = from; i < count; i += 2) out.push_back(i);
  return out;
}

// The indices count from 0, and the list must not be empty, since the label reads its first
// element.
struct SubsetCase {
  const char* file;
  std::vector<std::uint64_t> pages;
};

TEST(SaveSubset, page_subsets_keep_trees_whole_and_lead_nowhere_that_was_cut) {
  const char* geotopo = "pdflatex-geotopo_GeoTopo-komprimiert.pdf";
  const char* outline = "pdflatex-outline_pdflatex-outline.pdf";
  const char* mistitled = "outlines_mistitled_outlines_example.pdf";
  const SubsetCase cases[] = {
      {geotopo, {0, 1, 2}},
      {geotopo, {3, 50, 116}},
      {geotopo, every_other(117, 0)},
      {geotopo, every_other(117, 1)},
      {geotopo, {116}},
      {outline, {0}},
      {outline, {1, 3}},
      {outline, {2}},
      {mistitled, {1, 2}},
      {mistitled, {3, 0}},
  };
  const auto script = testing::source_dir() / "pdfedit/tests/outline_targets_check.py";
  for (const SubsetCase& c : cases) {
    const std::string label = std::string(c.file) + " with " + std::to_string(c.pages.size()) +
                              " pages from " + std::to_string(c.pages.front());
    auto saved = save_edited_pdf(read_corpus(c.file), pages_at(c.pages), {}, {});
    ASSERT_TRUE(saved.ok()) << label << ": " << saved.error();
    auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << label << "\n" << check.output;
    // A warning fails the case by its text, whatever exit code came with it.
    EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << label << "\n" << check.output;
    auto targets = testing::run_tool_on(*saved, {"/usr/bin/python3", script.string(), "{}"});
    EXPECT_EQ(targets.exit_code, 0) << label << "\n" << targets.output;
  }
}

// Names and outline items built by hand: a named destination in a leaf of its own, reached from
// an outline item by name and by a /GoTo action, from a link, and from the opening action.
TEST(SaveSubset, names_that_led_to_a_cut_page_go_and_what_named_them_loses_its_target) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(3)));
  auto pages = pdf->getAllPages();
  auto dest_to = [&](int page) {
    return QPDFObjectHandle::newArray(
        std::vector<QPDFObjectHandle>{pages[page], QPDFObjectHandle::newName("/Fit")});
  };
  // The limits are written as given, not worked out from the names, so the caller passes the
  // lowest and highest name itself. The /Names array is flat, each name followed by its
  // destination, so two names make four items.
  auto leaf = [&](const char* low, const char* high, std::vector<std::pair<std::string, int>> to) {
    auto names = QPDFObjectHandle::newArray();
    for (auto& [name, page] : to) {
      names.appendItem(QPDFObjectHandle::newString(name));
      names.appendItem(dest_to(page));
    }
    auto node = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
    node.replaceKey("/Names", names);
    node.replaceKey("/Limits",
                    QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                        QPDFObjectHandle::newString(low), QPDFObjectHandle::newString(high)}));
    return node;
  };
  auto dests = QPDFObjectHandle::newDictionary();
  // One leaf mixes a name that stays with one that goes, and the other holds only a name that
  // goes, so the save has to shrink the first and drop the second.
  dests.replaceKey("/Kids", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{
                                leaf("a", "b", {{"a", 0}, {"b", 2}}), leaf("c", "c", {{"c", 2}})}));
  auto names = QPDFObjectHandle::newDictionary();
  names.replaceKey("/Dests", dests);
  pdf->getRoot().replaceKey("/Names", names);

  auto outlines = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines >>"));
  auto by_name =
      pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (By name) /Dest (c) >>"));
  auto by_action = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Title (By action) /A << /S /GoTo /D (b) >> >>"));
  auto kept = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Kept) /Dest (a) >>"));
  std::vector<QPDFObjectHandle> items{by_name, by_action, kept};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].replaceKey("/Parent", outlines);
    // The last item gets no /Next, which ends the chain.
    if (i + 1 < items.size()) items[i].replaceKey("/Next", items[i + 1]);
  }
  outlines.replaceKey("/First", by_name);
  outlines.replaceKey("/Last", kept);
  pdf->getRoot().replaceKey("/Outlines", outlines);
  pdf->getRoot().replaceKey("/OpenAction", QPDFObjectHandle::parse("<< /S /GoTo /D (c) >>"));
  auto link = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /Dest (b) >>"));
  ASSERT_GE(pages.size(), 1u);
  pages[0].replaceKey("/Annots", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{link}));
  auto source = base::share(testing::write_test_pdf(*pdf));

  // Index 2 is the page left out, so "b" and "c" lose their target and "a" keeps its own.
  auto saved = save_edited_pdf(source, pages_at({0, 1}), {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  auto out = testing::parse_test_pdf(*saved);
  auto root = out->getRoot();
  // The leaf of "c" is gone, the other leaf spans only "a", and the names of it that led away
  // are no longer named anywhere.
  auto kids = root.getKey("/Names").getKey("/Dests").getKey("/Kids");
  ASSERT_EQ(kids.getArrayNItems(), 1);
  EXPECT_EQ(kids.getArrayItem(0).getKey("/Limits").unparse(), "[ (a) (a) ]");
  // Two items are one name and its destination.
  EXPECT_EQ(kids.getArrayItem(0).getKey("/Names").getArrayNItems(), 2);
  auto first = root.getKey("/Outlines").getKey("/First");
  // The items that lost their target keep their title and their place in the chain, so "Kept" is
  // still reached two steps after the first.
  EXPECT_EQ(first.getKey("/Title").getStringValue(), "By name");
  EXPECT_FALSE(first.hasKey("/Dest"));
  EXPECT_FALSE(first.getKey("/Next").hasKey("/A"));
  EXPECT_EQ(first.getKey("/Next").getKey("/Next").getKey("/Dest").getStringValue(), "a");
  EXPECT_FALSE(root.hasKey("/OpenAction"));
  QPDFObjectHandle first_page = out->getAllPages()[0];
  auto annots = first_page.getKey("/Annots");
  // The link sat on a page that was kept, so it must go by itself; an empty array and no array
  // both pass.
  EXPECT_TRUE(!annots.isArray() || annots.getArrayNItems() == 0);
}

}  // namespace
}  // namespace pdfedit
