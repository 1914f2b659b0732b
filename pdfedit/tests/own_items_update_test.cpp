#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <string>

#include "pdfedit/own_items/read_own_items.hpp"
#include "pdfedit/pdfedit.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/testing/own_items_reading.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Two pages, a link on the first and a note on the second as the program writes them, written
// with a cross-reference table or stream. Another program's square on the first page is the
// object between the two, which the update has to leave as it is.
base::Bytes file_with_items(bool object_streams) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(2)));
  std::vector<QPDFObjectHandle> pages = pdf->getAllPages();
  const std::string annotations[] = {
      "<< /Type /Annot /Subtype /Link /Rect [10 10 90 30] /Border [0 0 0] "
      "/A << /S /URI /URI (https://example.com/) >> >>",
      "<< /Type /Annot /Subtype /Square /Rect [200 200 260 240] /Contents (Kept square) >>",
      "<< /Type /Annot /Subtype /Text /Rect [100 200 120 220] /Contents (Hidden note) "
      "/NM (kq-1) /Name /Comment /Open false /C [1 0.85 0.2] >>"};
  for (int i = 0; i < 3; ++i) {
    QPDFObjectHandle page = pages[i / 2];
    QPDFObjectHandle annotation = QPDFObjectHandle::parse(annotations[i]);
    annotation.replaceKey("/P", page);
    if (!page.getKey("/Annots").isArray()) page.replaceKey("/Annots", QPDFObjectHandle::newArray());
    page.getKey("/Annots").appendItem(pdf->makeIndirectObject(annotation));
  }
  auto written =
      qpdf::write_pdf(*pdf, {.object_streams = object_streams, .deterministic_id = true});
  EXPECT_TRUE(written.ok());
  return written ? std::move(written).value() : base::Bytes{};
}

int annotations_in(const base::Bytes& bytes) {
  auto pdf = testing::parse_test_pdf(bytes);
  int count = 0;
  for (QPDFObjectHandle page : pdf->getAllPages()) {
    QPDFObjectHandle annots = page.getKey("/Annots");
    if (annots.isArray()) count += annots.getArrayNItems();
  }
  return count;
}

// Annotations of these kinds anywhere in the file, reachable or not.
int objects_of_subtype(const base::Bytes& bytes, const std::string& subtype) {
  auto pdf = testing::parse_test_pdf(bytes);
  const std::vector<QPDFObjectHandle> all = pdf->getAllObjects();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](QPDFObjectHandle object) {
    return object.isDictionary() && object.getKey("/Subtype").isNameAndEquals(subtype);
  }));
}

TEST(OwnItemsUpdate, items_leave_by_an_update_appended_to_the_file_and_never_reach_a_save) {
  struct Case {
    const char* name;
    bool object_streams;
    bool damaged;  // the end names a wrong offset, which qpdf repairs
    bool appended;
  };
  const Case cases[] = {
      {"cross-reference table", false, false, true},
      {"cross-reference stream", true, false, true},
      {"a repaired file is written whole", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Bytes original = file_with_items(c.object_streams);
    if (c.damaged) {
      const std::string text(original.begin(), original.end());
      const std::size_t at = text.rfind("startxref\n") + 10;
      original[at] = original[at] == '1' ? '2' : '1';
    }
    own_items::ReopenedItems read = testing::read_own_items_both_ways(base::share(original), true);
    ASSERT_EQ(read.links.size(), 1u);
    ASSERT_EQ(read.comments.size(), 1u);
    ASSERT_TRUE(read.bytes);
    const base::Bytes& stripped = *read.bytes;
    EXPECT_EQ(stripped.size() > original.size() &&
                  std::equal(original.begin(), original.end(), stripped.begin()),
              c.appended);

    auto check = testing::qpdf_check(stripped);
    EXPECT_EQ(check.exit_code, 0) << check.output;
    EXPECT_EQ(annotations_in(stripped), 1);
    // The update frees what it took, so that no later parse of the file reads those objects
    // again; other readers take them as deleted too, and the square stays.
    EXPECT_EQ(objects_of_subtype(stripped, "/Text"), 0);
    EXPECT_EQ(objects_of_subtype(stripped, "/Link"), 0);
    EXPECT_EQ(objects_of_subtype(stripped, "/Square"), 1);
    const std::string objects = testing::read_with(
        stripped, {"/usr/bin/python3", "-c",
                   "import sys, pypdf\n"
                   "r = pypdf.PdfReader(sys.argv[1], strict=True)\n"
                   "print(len(r.pages), [str(a.get_object()['/Contents']) for p in r.pages "
                   "for a in p.get('/Annots', [])])",
                   "{}"});
    EXPECT_NE(objects.find("2 ['Kept square']\n"), std::string::npos) << objects;
    const std::string listed =
        testing::read_with(stripped, {"mutool", "show", "{}", "pages/1/Annots"});
    ASSERT_EQ(listed.rfind("[ ", 0), 0u) << listed;
    EXPECT_NE(testing::read_with(
                  stripped, {"mutool", "show", "{}", listed.substr(2, listed.find(' ', 2) - 2)})
                  .find("(Kept square)"),
              std::string::npos);
    // MuPDF reads the update too: the pages' text is there and the items are not read again.
    EXPECT_NE(testing::pdftotext(stripped, 2, 2).find("Page 2"), std::string::npos);
    own_items::ReopenedItems again = testing::read_own_items_both_ways(base::share(stripped), true);
    EXPECT_TRUE(again.links.empty() && again.comments.empty() && !again.bytes);

    auto saved = save_edited_pdf(base::share(stripped), testing::pages_in_order(2), {}, {});
    ASSERT_TRUE(saved.ok()) << saved.error();
    EXPECT_EQ(objects_of_subtype(*saved, "/Text"), 0);
    EXPECT_EQ(objects_of_subtype(*saved, "/Link"), 0);
    EXPECT_EQ(objects_of_subtype(*saved, "/Square"), 1);
  }
}

}  // namespace
}  // namespace pdfedit
