/*
 * Writes link marks into a PDF and reads them back through three views: pypdf run as an outside
 * program, qpdf objects, and the editor's own reading. Marks name pages by key, while a saved file
 * knows only positions and objects, so the first test reorders and drops pages to show the keys
 * being resolved. The second calls the annotation writer directly on a parsed document, with a
 * list that ties page key 1 to its object.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/structure/link_annotation.hpp"
#include "pdfedit/testing/own_items_reading.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

Mark link_mark(std::uint64_t id, std::uint64_t page, Link link) {
  return {id, page, 50, 60, std::move(link)};
}

// pypdf's view of each page's links: "uri <address>" or "page <0-based index>".
std::string links_seen_by_pypdf(const base::Bytes& pdf) {
  // The script opens sys.argv[1], so the "{}" argument has to become the path of the PDF. After a
  // failed run the output is still returned, so the caller's comparison shows it.
  const char* program = R"(
import sys
from pypdf import PdfReader
r = PdfReader(sys.argv[1])
for n, page in enumerate(r.pages):
    for a in page.get("/Annots") or []:
        a = a.get_object()
        if a.get("/Subtype") != "/Link": continue
        if "/A" in a: print(n, "uri", a["/A"]["/URI"])
        else: print(n, "page", r.get_page_number(a["/Dest"][0].get_object()))
)";
  auto run = testing::run_tool_on(pdf, {"/usr/bin/python3", "-c", program, "{}"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  return run.output;
}

TEST(Links, saved_in_a_new_order_they_point_at_the_pages_that_stayed) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(3));
  // Key 3 becomes output page 0 and key 1 output page 1, so the link from key 3 to key 1 must read
  // "0 page 1".
  const std::vector<PageEntry> order = {{FilePage{2}, 3, 0}, {FilePage{0}, 1, 0}};
  const std::vector<Mark> marks = {
      link_mark(1, 1, {100, 20, std::string("https://example.com/x?a=1"), 3, std::nullopt}),
      link_mark(2, 3, {100, 20, std::nullopt, 1, 500.0f}),
      link_mark(3, 1, {100, 20, std::nullopt, 2, std::nullopt}),  // page 2 is left out
      link_mark(4, 1, {100, 20, std::nullopt, std::nullopt, std::nullopt}),
  };
  auto saved = save_edited_pdf(source, order, marks, {});
  ASSERT_TRUE(saved.ok()) << saved.error();
  auto check = testing::qpdf_check(*saved);
  EXPECT_EQ(check.exit_code, 0) << check.output;
  // Marks 3 and 4 yield no annotation: one aims at an absent page, the other at nothing.
  EXPECT_EQ(links_seen_by_pypdf(*saved), "0 page 1\n1 uri https://example.com/x?a=1\n");

  auto pdf = testing::parse_test_pdf(*saved);
  QPDFObjectHandle page_link = QPDFObjectHandle(pdf->getAllPages()[0]).getKey("/Annots");
  ASSERT_TRUE(page_link.isArray());
  // Null for the left edge and the zoom keeps the viewer's current values; only the top, 500, is
  // set.
  EXPECT_EQ(page_link.getArrayItem(0).getKey("/Dest").unparse(),
            "[ " + QPDFObjectHandle(pdf->getAllPages()[1]).getObjGen().unparse(' ') +
                " R /XYZ null 500 null ]");
  EXPECT_EQ(page_link.getArrayItem(0).getKey("/Border").unparse(), "[ 0 0 0 ]");
  EXPECT_EQ(page_link.getArrayItem(0).getKey("/Rect").unparse(), "[ 50 60 150 80 ]");

  // Opened again, both come back as editable links and leave the pages.
  EditableItems read = testing::read_editable_items_both_ways(base::share(*saved), true);
  // Page numbers are now 0-based positions in the saved file, no longer keys.
  std::vector<EditableLink> expected = {
      {0, 50, 60, 100, 20, std::nullopt, 1, 500.0f},
      {1, 50, 60, 100, 20, "https://example.com/x?a=1", std::nullopt, std::nullopt}};
  EXPECT_EQ(read.links, expected);
  ASSERT_TRUE(read.stripped);
  EXPECT_EQ(links_seen_by_pypdf((*read.stripped)->copy()), "");
}

TEST(Links, an_indirect_annots_array_becomes_direct_with_the_link_last) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  QPDFObjectHandle page = pdf->getAllPages()[0];
  QPDFObjectHandle old = pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "[ << /Subtype /Square /Rect [0 0 1 1] >> << /Subtype /Circle /Rect [0 0 1 1] >> ]"));
  page.replaceKey("/Annots", old);
  std::vector<content::SavedPage> saved = {{1, page.getObjGen()}};
  ASSERT_TRUE(write_link_annotation(
                  *pdf, page.getObjGen(),
                  link_mark(1, 1, {5, 5, std::string("tel:123"), std::nullopt, std::nullopt}),
                  saved)
                  .ok());
  // Fetched again from the page, since the old handle still names the indirect array.
  QPDFObjectHandle annots = page.getKey("/Annots");
  EXPECT_FALSE(annots.isIndirect());
  ASSERT_EQ(annots.getArrayNItems(), 3);
  EXPECT_TRUE(annots.getArrayItem(0).getKey("/Subtype").isNameAndEquals("/Square"));
  EXPECT_EQ(annots.getArrayItem(2).getKey("/A").unparse(), "<< /S /URI /URI (tel:123) >>");
  EXPECT_EQ(annots.getArrayItem(2).getKey("/P").getObjGen(), page.getObjGen());

  // A page reference that names no dictionary fails with qpdf's own words.
  auto failed = write_link_annotation(
      *pdf, QPDFObjGen(9999, 0),
      link_mark(2, 1, {5, 5, std::string("tel:123"), std::nullopt, std::nullopt}), saved);
  // The failure comes back in the result; an exception getting out would fail the test as well.
  EXPECT_FALSE(failed.ok());
}

}  // namespace
}  // namespace pdfedit
