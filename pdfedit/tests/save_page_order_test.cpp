/*
 * Saves PDFs with pages moved, repeated, turned, left out, blank or cropped, and reads the results
 * back with qpdf and the Poppler tools. Most tests build or alter a source through qpdf, write it
 * to bytes, pass it to the save with a list of PageEntry values and parse what comes out. The
 * entries name source pages by index from 0, whereas pdfinfo and pdftotext count output pages from
 * 1. Each entry also has a key, by which a mark finds its page. A save that cannot be done returns
 * a sentence for the user, whose exact wording is checked.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

using testing::TestPage;

using testing::read_corpus;

// The index counts source pages from 0, and turns are quarter turns added to the page's own
// rotation.
PageEntry file_page(std::uint64_t index, std::uint64_t key, std::uint8_t turns = 0) {
  return {FilePage{index}, key, turns};
}

// Each key is the page's number counted from 1, so page index 2 has key 3. The mark in the lost
// page test relies on this.
std::vector<PageEntry> in_order(std::uint64_t count) {
  std::vector<PageEntry> pages;
  for (std::uint64_t i = 0; i < count; ++i) pages.push_back(file_page(i, i + 1));
  return pages;
}

// Looks through every object in the file, not just the page tree, so a page that was dropped from
// the tree but is still stored gets counted too.
int page_objects_in(const base::Bytes& bytes) {
  auto pdf = testing::parse_test_pdf(bytes);
  int count = 0;
  for (auto& object : pdf->getAllObjects())
    if (object.isDictionary() && object.getKey("/Type").isNameAndEquals("/Page")) ++count;
  return count;
}

// Spacing from pdftotext can differ with layout, so texts are compared without it. The cast is
// needed because isspace is undefined for a negative char.
std::string squeeze(std::string text) {
  std::string out;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

TEST(SavePageOrder, reordered_corpus_file_keeps_sizes_rotations_and_text) {
  auto source = read_corpus("pdflatex-4-pages_pdflatex-4-pages.pdf");
  ASSERT_FALSE(source->empty());
  // Output pages are source pages 3, 1, 2 and 2, then a blank of 300 by 400 turned once. The
  // repeated page has a different key for each use.
  const std::vector<PageEntry> order{file_page(2, 10),
                                     file_page(0, 11),
                                     file_page(1, 12),
                                     file_page(1, 13),
                                     {Blank{300, 400}, 14, 1}};
  auto saved = save_edited_pdf(source, order, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();

  auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // Without a page range pdfinfo reports one size only. With it, each page gets its own lines,
  // whose labels pad the page number, hence the run of spaces in the field names.
  auto info = testing::pdfinfo(*saved, {"-f", "1", "-l", "5"}).output;
  EXPECT_EQ(testing::pdfinfo_field(info, "Pages"), "5");
  auto source_info = testing::pdfinfo(*source, {"-f", "1", "-l", "1"}).output;
  EXPECT_EQ(testing::pdfinfo_field(info, "Page    1 size"),
            testing::pdfinfo_field(source_info, "Page    1 size"));
  // The size is given before the turn, so it stays 300 x 400 with the rotation reported apart.
  EXPECT_EQ(testing::pdfinfo_field(info, "Page    5 size"), "300 x 400 pts");
  EXPECT_EQ(testing::pdfinfo_field(info, "Page    5 rot"), "90");
  EXPECT_EQ(testing::pdfinfo_field(info, "Page    1 rot"), "0");

  // Source page numbers counted from 1, in output order; the blank fifth page is checked on its
  // own.
  const int from[] = {3, 1, 2, 2};
  for (int k = 0; k < 4; ++k) {
    auto expected = squeeze(testing::pdftotext(*source, from[k], from[k]));
    // Two empty texts would match and prove nothing, so the source page must have some.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(squeeze(testing::pdftotext(*saved, k + 1, k + 1)), expected) << "page " << k + 1;
  }
  EXPECT_EQ(squeeze(testing::pdftotext(*saved, 5, 5)), "");
  // Five and not four: the page used twice is stored as two page objects.
  EXPECT_EQ(page_objects_in(*saved), 5);
}

TEST(SavePageOrder, a_page_used_twice_gets_copies_of_its_annotations) {
  std::vector<TestPage> pages = testing::numbered_pages(2);
  ASSERT_GE(pages.size(), 2u);
  pages[1].annotations.push_back({.contents = "on page two"});
  auto source = testing::build_shared_pdf(pages);
  // Output pages 1 and 2 both come from source page 2, the one with the annotation, and page 3
  // from source page 1.
  auto saved = save_edited_pdf(source, {file_page(1, 1), file_page(1, 2), file_page(0, 3)}, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto pdf = testing::parse_test_pdf(*saved);
  auto out = pdf->getAllPages();
  ASSERT_EQ(out.size(), 3u);
  ASSERT_EQ(out[0].getKey("/Annots").getArrayNItems(), 1);
  ASSERT_EQ(out[1].getKey("/Annots").getArrayNItems(), 1);
  EXPECT_NE(out[0].getObjGen(), out[1].getObjGen());
  QPDFObjectHandle first = out[0].getKey("/Annots").getArrayItem(0);
  QPDFObjectHandle copy = out[1].getKey("/Annots").getArrayItem(0);
  // Each copy of the page needs its own annotation object, because /P can name only one page. A
  // shared annotation would point to the wrong page from one of the two.
  EXPECT_NE(first.getObjGen(), copy.getObjGen());
  EXPECT_EQ(copy.getKey("/P").getObjGen(), out[1].getObjGen());
  EXPECT_EQ(copy.getKey("/Contents").unparse(), first.getKey("/Contents").unparse());
  EXPECT_NE(testing::pdftotext(*saved, 2, 2).find("Page 2"), std::string::npos);
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
}

TEST(SavePageOrder, left_out_pages_are_not_reachable_from_outline_names_links_or_structure) {
  std::vector<TestPage> pages(10);
  // Page index 0 gets uniquewordazz, index 7 gets uniquewordhzz, and so on. A search of the saved
  // file then tells which page any leftover came from.
  for (int i = 0; i < 10; ++i) pages[i].text = "uniqueword" + std::string(1, char('a' + i)) + "zz";
  ASSERT_GE(pages.size(), 2u);
  // Links use indexes: the first page links to page 7, which is left out, and the second to page
  // 1, which is kept.
  pages[0].annotations.push_back({.subtype = "Link", .contents = "", .link_to_page = 6});
  pages[1].annotations.push_back({.subtype = "Link", .contents = "", .link_to_page = 0});
  auto pdf = testing::parse_test_pdf(testing::build_pdf(pages));
  ASSERT_TRUE(pdf);
  auto all = pdf->getAllPages();
  auto catalog = pdf->getRoot();
  // An outline item and a named destination to page 7, an opening action on page 9, a structure
  // tree with an element on each of pages 1 and 8, and an annotation of page 1 whose /P names
  // page 5.
  auto item = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Seven) >>"));
  // Parsed text cannot name a page object of this document, so a null holds the place until the
  // real reference is set. The same is done for the other destinations and the parent tree.
  item.replaceKey("/Dest", QPDFObjectHandle::parse("[ null /Fit ]"));
  ASSERT_GE(all.size(), 9u);
  item.getKey("/Dest").setArrayItem(0, all[6]);
  auto outlines =
      pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /Outlines /Count 1 >>"));
  outlines.replaceKey("/First", item);
  outlines.replaceKey("/Last", item);
  item.replaceKey("/Parent", outlines);
  catalog.replaceKey("/Outlines", outlines);
  auto dest = QPDFObjectHandle::parse("[ null /XYZ 0 0 0 ]");
  dest.setArrayItem(0, all[6]);
  auto names = QPDFObjectHandle::parse("<< /Dests << /Names [ (seven) null ] >> >>");
  names.getKey("/Dests").getKey("/Names").setArrayItem(1, dest);
  catalog.replaceKey("/Names", names);
  auto open = QPDFObjectHandle::parse("[ null /Fit ]");
  open.setArrayItem(0, all[8]);
  catalog.replaceKey("/OpenAction", open);
  auto kept_elem = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /S /P /K 0 >>"));
  kept_elem.replaceKey("/Pg", all[0]);
  // This element belongs to page 8 and repeats that page's word in its /ActualText. If the element
  // outlived its page, the word search would find it even with the page content gone.
  auto gone_elem = pdf->makeIndirectObject(
      QPDFObjectHandle::parse("<< /S /P /K 0 /ActualText (uniquewordhzz) >>"));
  gone_elem.replaceKey("/Pg", all[7]);
  auto tree_root = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Type /StructTreeRoot >>"));
  tree_root.replaceKey(
      "/K", QPDFObjectHandle::newArray(std::vector<QPDFObjectHandle>{kept_elem, gone_elem}));
  // /Nums alternates keys and values, so items 1 and 3 are the arrays for keys 0 and 7.
  auto parent_tree = QPDFObjectHandle::parse("<< /Nums [ 0 [ null ] 7 [ null ] ] >>");
  parent_tree.getKey("/Nums").getArrayItem(1).setArrayItem(0, kept_elem);
  parent_tree.getKey("/Nums").getArrayItem(3).setArrayItem(0, gone_elem);
  tree_root.replaceKey("/ParentTree", parent_tree);
  catalog.replaceKey("/StructTreeRoot", tree_root);
  auto annot = QPDFObjectHandle::parse("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
  // The annotation is listed on the second page, which is kept, but its /P names the fifth.
  // Following /P unchanged would pull a left out page into the saved file.
  annot.replaceKey("/P", all[4]);
  all[1].getKey("/Annots").appendItem(pdf->makeIndirectObject(annot));
  auto source = base::share(testing::write_test_pdf(*pdf));

  // Keeps the first two pages of ten, so anything that still leads to the other eight must be cut.
  auto saved = save_edited_pdf(source, in_order(2), {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0);
  EXPECT_EQ(page_objects_in(*saved), 2);
  // Page text is normally compressed. The qdf form writes streams and objects out plainly, so a
  // string search can see all of them.
  auto expanded =
      testing::read_with(*saved, {"qpdf", "--qdf", "--object-streams=disable", "{}", "-"});
  EXPECT_NE(expanded.find("uniqueworda"), std::string::npos);
  EXPECT_NE(expanded.find("uniquewordb"), std::string::npos);
  // The letters c to j stand for pages 3 to 10, the ones left out.
  for (char c = 'c'; c <= 'j'; ++c)
    EXPECT_EQ(expanded.find("uniqueword" + std::string(1, c)), std::string::npos) << c;

  auto out = testing::parse_test_pdf(*saved);
  auto out_pages = out->getAllPages();
  ASSERT_EQ(out_pages.size(), 2u);
  // The link to page 7 went; the link to page 1 stays and still leads there.
  EXPECT_FALSE(out_pages[0].hasKey("/Annots") &&
               out_pages[0].getKey("/Annots").getArrayNItems() > 0);
  // The second page keeps both annotations: first its link to page 1, then the text note, whose /P
  // now names the page that lists it.
  auto annots = out_pages[1].getKey("/Annots");
  ASSERT_EQ(annots.getArrayNItems(), 2);
  EXPECT_EQ(annots.getArrayItem(0).getKey("/A").getKey("/D").getArrayItem(0).getObjGen(),
            out_pages[0].getObjGen());
  EXPECT_EQ(annots.getArrayItem(1).getKey("/P").getObjGen(), out_pages[1].getObjGen());
  auto out_catalog = out->getRoot();
  // Only the destination is removed; the outline item itself stays with its title.
  EXPECT_EQ(out_catalog.getKey("/Outlines").getKey("/First").getKey("/Title").getStringValue(),
            "Seven");
  EXPECT_FALSE(out_catalog.getKey("/Outlines").getKey("/First").hasKey("/Dest"));
  EXPECT_FALSE(out_catalog.hasKey("/OpenAction"));
  EXPECT_FALSE(out_catalog.getKey("/Names").hasKey("/Dests"));
  // The element of page 1 is kept and must point to the new page object, while that of page 8 is
  // gone.
  auto kids = out_catalog.getKey("/StructTreeRoot").getKey("/K");
  ASSERT_EQ(kids.getArrayNItems(), 1);
  EXPECT_EQ(kids.getArrayItem(0).getKey("/Pg").getObjGen(), out_pages[0].getObjGen());
}

TEST(SavePageOrder, failures_are_sentences) {
  auto two = testing::build_shared_pdf(testing::numbered_pages(2));
  struct Case {
    const char* name;
    base::SharedBytes source;
    std::vector<PageEntry> pages;
    std::string sentence;
  };
  // The two-page file has indexes 0 and 1, so an order of 2 and 7 leaves no page at all and fails
  // just as an empty order does. Missing bytes and bytes that are no PDF share one sentence.
  const Case cases[] = {
      {"not a pdf", base::share(std::string_view("hello")), in_order(1),
       "This PDF could not be read to save it."},
      {"no bytes", base::SharedBytes{}, in_order(1), "This PDF could not be read to save it."},
      {"only pages beyond the end",
       two,
       {file_page(2, 1), file_page(7, 2)},
       "A document has to keep at least one page."},
      {"empty order", two, {}, "A document has to keep at least one page."},
      {"encrypted corpus file",
       read_corpus("libreoffice-writer-password_libreoffice-writer-password.pdf"), in_order(1),
       "This PDF is password protected, so it cannot be changed."},
  };
  for (const auto& c : cases) {
    auto saved = save_edited_pdf(c.source, c.pages, {}, {});
    // The error is read next, so a save that succeeded by mistake must end the test here.
    ASSERT_FALSE(saved.ok()) << c.name;
    EXPECT_EQ(saved.error(), c.sentence) << c.name;
  }
}

// A corpus file with the object of one page lost, or standing as something else: qpdf,
// pdfinfo and mutool read it, so the save keeps every page in its place, the lost one blank,
// and says so; a mark on a later page stays on that page.
TEST(SavePageOrder, a_lost_page_object_is_saved_as_a_blank_page_and_named) {
  struct Case {
    const char* file;
    std::size_t lost;  // 0-based
    const char* object;
  };
  const Case cases[] = {
      {"pdflatex-4-pages_pdflatex-4-pages.pdf", 1, "null"},
      {"pdflatex-4-pages_pdflatex-4-pages.pdf", 0, "7"},
      {"pdflatex-outline_pdflatex-outline.pdf", 1, "[ 1 2 ]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " page " + std::to_string(c.lost + 1) + " " + c.object);
    const base::SharedBytes original = read_corpus(c.file);
    auto pdf = testing::parse_test_pdf(*original);
    const auto all = pdf->getAllPages();
    const std::size_t count = all.size();
    // At least one page must follow the lost one, as the mark is put there.
    ASSERT_GT(count, c.lost + 1);
    // The object keeps its id, so the page tree still refers to it and still counts the page.
    pdf->replaceObject(all[c.lost].getObjGen(), QPDFObjectHandle::parse(c.object));
    const base::Bytes damaged = testing::write_test_pdf(*pdf);
    // The damaged file must still open elsewhere with its full page count, or keeping every page
    // would have nothing to be measured against.
    const auto info = testing::pdfinfo(damaged);
    ASSERT_EQ(info.exit_code, 0) << info.output;
    ASSERT_EQ(testing::pdfinfo_field(info.output, "Pages"), std::to_string(count));
    (void)testing::read_with(damaged, {"mutool", "info", "{}"});

    // An index from 0, so the key given to the mark is one more. With page index 1 lost, later is
    // 2 and the key is 3. If the lost page were dropped instead of left blank, positions after it
    // would shift.
    const std::uint64_t later = c.lost + 1;
    const Mark box{1, later + 1, 40, 40, Shape{ShapeKind::Rect, 50, 50, Color{1, 0, 0}, 6}};
    auto reported =
        save_edited_pdf_reported(base::share(base::Bytes(damaged)), in_order(count), {box}, {});
    ASSERT_TRUE(reported.ok()) << reported.error();
    const base::Bytes* saved = &reported->bytes;
    EXPECT_EQ(testing::qpdf_check(*saved).exit_code, 0) << testing::qpdf_check(*saved).output;
    EXPECT_EQ(testing::pdfinfo_field(testing::pdfinfo(*saved).output, "Pages"),
              std::to_string(count));
    // The sentence counts pages from 1: index 1 is reported as Page 2.
    EXPECT_EQ(reported->report.saved_blank,
              "Page " + std::to_string(c.lost + 1) +
                  " of this PDF was damaged beyond reading, so it was saved as a blank page.");
    EXPECT_TRUE(reported->report.removed.empty());
    const int lost = static_cast<int>(c.lost) + 1;
    // pdftotext ends a page with a form feed even when it has no text, so that is allowed along
    // with spaces and newlines.
    EXPECT_TRUE(testing::pdftotext(*saved, lost, lost).find_first_not_of(" \n\f") ==
                std::string::npos);
    for (int page = 1; page <= static_cast<int>(count); ++page) {
      if (page == lost) continue;
      // Poppler leaves the lost page out of the damaged file, so the pages are compared with
      // the file as it was.
      EXPECT_EQ(testing::pdftotext(*saved, page, page), testing::pdftotext(*original, page, page))
          << page;
    }
    // The page number is later + 1 because drawing counts from 1.
    auto drawn =
        testing::draw_page(*saved, static_cast<int>(later) + 1, testing::Renderer::Poppler);
    ASSERT_TRUE(drawn);
    // The point lies on the left side of the box, halfway along it: x is 40 and y is 40 + 50 / 2 =
    // 65. Anything clearly not white there shows that the mark was drawn.
    EXPECT_FALSE(testing::near_colour(drawn->at(40, 65), {255, 255, 255}, 8))
        << "the mark is drawn on the page it was put on";
  }

  // A lost page the page order leaves out is not mentioned.
  auto pdf = testing::parse_test_pdf(*read_corpus("pdflatex-4-pages_pdflatex-4-pages.pdf"));
  // Page index 1 is lost, and the order below uses only indexes 0 and 2, so the report must equal
  // an empty one.
  pdf->replaceObject(pdf->getAllPages()[1].getObjGen(), QPDFObjectHandle::newNull());
  auto saved = save_edited_pdf_reported(base::share(testing::write_test_pdf(*pdf)),
                                        {file_page(0, 1), file_page(2, 2)}, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(saved->report, SaveReport{});
}

TEST(SavePageOrder, encrypted_input_with_empty_user_password_is_refused) {
  // The shell gets the file's path as $0, lets qpdf write the encrypted copy to $0.enc and prints
  // that copy back. With an empty user password a reader opens such a file without asking, yet the
  // save must still refuse it.
  auto plain = testing::build_pdf(testing::numbered_pages(1));
  // Written beside the file, in the folder of its own that goes with it.
  const std::string encrypted = testing::read_with(
      plain,
      {"sh", "-c", "qpdf --encrypt '' owner 256 -- \"$0\" \"$0.enc\" && cat \"$0.enc\"", "{}"});
  auto saved = save_edited_pdf(base::share(std::string_view(encrypted)), in_order(1), {}, {});
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "This PDF is password protected, so it cannot be changed.");
}

TEST(SavePageOrder, every_corpus_file_saves_clean_or_gives_a_sentence) {
  // Takes the outcome of each file, either nothing or the error sentence, and its answer decides
  // whether there is a saved file to check.
  testing::CorpusSaves sweep;
  for (const auto& path : testing::corpus_pdfs()) {
    const std::string name = path.filename().string();
    std::ifstream in(path, std::ios::binary);
    // The empty braces make a default iterator, which marks the end of the stream.
    auto source = base::share(base::Bytes(std::istreambuf_iterator<char>(in), {}));
    // Only the first page is kept, so the sweep also covers leaving out the rest of each longer
    // file.
    auto saved = save_edited_pdf(source, in_order(1), {}, {});
    if (!sweep.saved(path, saved ? std::nullopt : std::optional(saved.error()))) continue;
    auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << name << "\n" << check.output;
  }
}

TEST(SavePageOrder, source_rotation_inherited_and_turned) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
  auto root = pdf->getRoot().getKey("/Pages");
  // The first page has no /Rotate of its own and takes 270 from here. With one more quarter turn
  // that is 360, saved as 0. The second page's own -90 hides the root's value and is saved as 270.
  root.replaceKey("/Rotate", QPDFObjectHandle::newInteger(270));
  auto pages = pdf->getAllPages();
  ASSERT_GE(pages.size(), 2u);
  pages[1].replaceKey("/Rotate", QPDFObjectHandle::newInteger(-90));
  // The page box sits on the root only, as many producers write it.
  root.replaceKey("/MediaBox", pages[0].getKey("/MediaBox"));
  pages[0].removeKey("/MediaBox");
  auto source = base::share(testing::write_test_pdf(*pdf));
  auto saved = save_edited_pdf(source, {file_page(0, 1, 1), file_page(1, 2, 0)}, {}, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto out = testing::parse_test_pdf(*saved);
  auto out_pages = out->getAllPages();
  ASSERT_GE(out_pages.size(), 2u);
  EXPECT_EQ(out_pages[0].getKey("/Rotate").getIntValue(), 0);
  EXPECT_EQ(out_pages[1].getKey("/Rotate").getIntValue(), 270);
  // The inherited box must be written on the page itself, because the new root no longer carries
  // one.
  EXPECT_TRUE(out_pages[0].getKey("/MediaBox").isArray());
  EXPECT_FALSE(out->getRoot().getKey("/Pages").hasKey("/MediaBox"));
}

// A save that keeps every page in its place leaves a sound tree as it is, and must still mend
// one whose count, inherited attributes or turns other readers would read wrong.
TEST(SavePageOrder, an_unchanged_order_still_mends_a_damaged_tree) {
  struct Case {
    const char* name;
    // The handles refer to the document's own objects, so what a case changes through them is in
    // the file written afterwards.
    std::function<void(QPDFObjectHandle root, std::vector<QPDFObjectHandle>& pages)> damage;
    const char* size;  // of every page, as pdfinfo gives it
    const char* rot;
  };
  // The sound tree is the control. The others claim 5 pages where there are 3, leave box and turn
  // for the pages to inherit, or store 450, which must come out as 450 - 360 = 90.
  const Case cases[] = {
      {"sound tree", [](QPDFObjectHandle, std::vector<QPDFObjectHandle>&) {}, "612 x 792", "0"},
      {"count that is wrong",
       [](QPDFObjectHandle root, std::vector<QPDFObjectHandle>&) {
         root.replaceKey("/Count", QPDFObjectHandle::newInteger(5));
       },
       "612 x 792", "0"},
      {"box and turn on the root only",
       [](QPDFObjectHandle root, std::vector<QPDFObjectHandle>& pages) {
         root.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 700 800]"));
         root.replaceKey("/Rotate", QPDFObjectHandle::newInteger(90));
         for (auto& page : pages) page.removeKey("/MediaBox");
       },
       "700 x 800", "90"},
      {"turn past a full circle",
       [](QPDFObjectHandle, std::vector<QPDFObjectHandle>& pages) {
         for (auto& page : pages) page.replaceKey("/Rotate", QPDFObjectHandle::newInteger(450));
       },
       "612 x 792", "90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(3)));
    std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
    c.damage(pdf->getRoot().getKey("/Pages"), pages);
    // The order names all three pages in place without turns, so any mending comes from the save
    // itself and not from a requested change.
    auto saved = save_edited_pdf(base::share(testing::write_test_pdf(*pdf)), in_order(3), {}, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    const auto check = testing::qpdf_check(*saved);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    const auto info = testing::pdfinfo(*saved, {"-f", "1", "-l", "3"});
    EXPECT_EQ(testing::pdfinfo_field(info.output, "Pages"), "3");
    for (int page = 1; page <= 3; ++page) {
      const std::string label = "Page    " + std::to_string(page);
      // rfind from position 0 gives 0 only when the field starts with the size, so whatever
      // pdfinfo prints after it does not matter.
      EXPECT_EQ(testing::pdfinfo_field(info.output, label + " size").rfind(c.size, 0), 0u)
          << info.output;
      EXPECT_EQ(testing::pdfinfo_field(info.output, label + " rot"), c.rot) << info.output;
    }
    // The rotation as stored, since some readers take a turn past 360 for none.
    const auto out = testing::parse_test_pdf(*saved);
    for (QPDFObjectHandle page : out->getAllPages()) {
      QPDFObjectHandle rotate = page.getKey("/Rotate");
      // A missing /Rotate is accepted here as no turn. The pdfinfo check above already fails if a
      // page that should be turned is not.
      if (!rotate.isNull()) EXPECT_EQ(std::to_string(rotate.getIntValue()), c.rot);
    }
    // Squeezing turns Page 1 into Page1, so line breaks and spacing cannot hide the words whose
    // order is compared.
    const std::string text = squeeze(testing::pdftotext(*saved));
    EXPECT_LT(text.find("Page1"), text.find("Page3"));
  }
}

}  // namespace
}  // namespace pdfedit

namespace pdfedit {
namespace {

// Runs each crop setting through a full save and looks for /CropBox on each of the four pages.
// Settings that cannot be applied must leave all pages uncropped without failing the save.
TEST(SaveCrop, crop_settings_reach_the_chosen_pages) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(4));
  struct Case {
    const char* name;
    CropSettings crop;
    std::vector<bool> cropped;
  };
  CropSettings every;
  every.top = 36;
  every.left = 18;
  CropSettings odd_skip = every;
  // Odd pages are 1 and 3; skipping the first leaves page 3 alone.
  odd_skip.scope = PageScope::OddPages;
  odd_skip.skip_first = true;
  CropSettings listed = every;
  listed.scope = PageScope::ThesePages;
  // The list is text as a user types it and counts pages from 1.
  listed.pages = "2, 4";
  CropSettings beyond = listed;
  // The range ends at page 5 of a file with 4. The whole list is then refused, so even page 1,
  // which does exist, is not cropped.
  beyond.pages = "1, 3 to 5";
  CropSettings too_much = every;
  // The pages are 612 wide, so 612 - 560 = 52 points would remain, under the 72 that a crop must
  // leave.
  too_much.left = 560;
  const Case cases[] = {
      {"every page", every, {true, true, true, true}},
      {"odd pages after the first", odd_skip, {false, false, true, false}},
      {"listed pages", listed, {false, true, false, true}},
      {"list beyond the page count", beyond, {false, false, false, false}},
      {"less than an inch left", too_much, {false, false, false, false}},
  };
  for (const auto& c : cases) {
    DocumentEdits edits;
    edits.crop = c.crop;
    std::vector<PageEntry> order;
    for (std::uint64_t i = 0; i < 4; ++i) order.push_back({FilePage{i}, i + 1, 0});
    auto saved = save_edited_pdf(source, order, {}, edits);
    ASSERT_TRUE(saved.ok()) << c.name << ": " << saved.error();
    auto out = testing::parse_test_pdf(*saved);
    auto pages = out->getAllPages();
    for (std::size_t i = 0; i < 4; ++i) {
      // Stops the test on a mismatch, since the lines below read the box and need it to be there.
      ASSERT_EQ(pages[i].hasKey("/CropBox"), c.cropped[i]) << c.name << " page " << i + 1;
      if (!c.cropped[i]) continue;
      auto box = pages[i].getKey("/CropBox");
      // A box is stored as left, bottom, right, top. The left edge moves in to 18, and the top
      // comes down to 792 - 36 = 756.
      EXPECT_DOUBLE_EQ(box.getArrayItem(0).getNumericValue(), 18) << c.name;
      EXPECT_DOUBLE_EQ(box.getArrayItem(3).getNumericValue(), 756) << c.name;
    }
  }
}

}  // namespace
}  // namespace pdfedit
