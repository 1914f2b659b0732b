/*
 * Tests the accessibility report of a PDF, and the probes that look for shown text and for
 * dictionary and boolean entries. The probe tests call the functions directly on a content string
 * or on qpdf objects. The report tests build a small document in a Fixture, change its objects
 * with qpdf and then ask for a check; the Fixture writes the document to bytes anew each time, so
 * a change made between two checks is seen by the second. Page numbers in a report count from 1,
 * while the Fixture's page indexes count from 0.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include <string>
#include <vector>

#include "pdfedit/accessibility/accessibility_report.hpp"
#include "pdfedit/accessibility/probes.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdfedit {
namespace {

using Kind = AccessibilityCheckKind;
using Status = AccessibilityStatus;

bool shows_text(const std::string& content) {
  return content_shows_text({reinterpret_cast<const std::uint8_t*>(content.data()),
                             content.size()});
}

// An operator counts only as a whole token and only between BT and ET. Thus "Tjx" is not Tj, while
// "(Hello)Tj" is a string followed by Tj, since the closing bracket already ends the string and no
// space is needed.
TEST(AccessibilityProbes, text_showing_operators_inside_a_text_object) {
  struct Case {
    const char* content;
    bool shows;
  };
  const Case cases[] = {
      {"BT /F1 12 Tf 72 700 Td (Hello) Tj ET", true},
      {"BT (Hello)Tj ET", true},
      {"BT [(A) -20 (B)]TJ ET", true},
      {"BT <48656c6c6f>Tj ET", true},
      {"BT\r\n(next line) '\nET", true},
      {"BT 1 2 (both moves) \" ET", true},
      {"BT\t/F1 12 Tf\f(x) TJ ET", true},
      {"(Hello) Tj", false},          // no text object
      {"BT ET (Hello) Tj", false},    // closed before the operator
      {"BT/F1 12 Tf (x) Tj ET", false},  // "BT/F1" is one token, not BT
      {"", false},
      {"0 0 m 100 100 l S q 10 0 0 10 0 0 cm /Im0 Do Q", false},
      {"BT (x)Tjx ET", false},
      {"BT \xff\xfe(x)Tj ET", true},  // bytes that are not UTF-8 change nothing
  };
  for (const Case& c : cases) EXPECT_EQ(shows_text(c.content), c.shows) << c.content;
}

TEST(AccessibilityProbes, entries_follow_references_and_only_take_their_own_kind) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  QPDFObjectHandle root = pdf->getRoot();
  root.replaceKey("/MarkInfo",
                  pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Marked true >>")));
  // The small document has no object 9999, so this reference leads to null, and both lookups of
  // /Missing below must treat the entry as absent.
  root.replaceKey("/Missing", pdf->getObjectByID(9999, 0));
  root.replaceKey("/ViewerPreferences",
                  QPDFObjectHandle::parse("<< /DisplayDocTitle /true /Other false >>"));
  root.replaceKey("/Flag", pdf->makeIndirectObject(QPDFObjectHandle::newBool(true)));

  auto mark_info = dictionary_entry_resolved(root, "/MarkInfo");
  ASSERT_TRUE(mark_info);
  EXPECT_TRUE(boolean_entry_resolved(*mark_info, "/Marked"));
  EXPECT_FALSE(dictionary_entry_resolved(root, "/Missing"));
  EXPECT_FALSE(dictionary_entry_resolved(root, "/Absent"));
  EXPECT_FALSE(dictionary_entry_resolved(root, "/Type")) << "a name is not a dictionary";

  auto preferences = dictionary_entry_resolved(root, "/ViewerPreferences");
  ASSERT_TRUE(preferences);
  EXPECT_FALSE(boolean_entry_resolved(*preferences, "/DisplayDocTitle")) << "the name /true";
  EXPECT_FALSE(boolean_entry_resolved(*preferences, "/Other"));
  EXPECT_TRUE(boolean_entry_resolved(root, "/Flag"));
  EXPECT_FALSE(boolean_entry_resolved(root, "/Missing"));
  // A handle that is no dictionary at all is answered with false instead of an error.
  EXPECT_FALSE(boolean_entry_resolved(QPDFObjectHandle::newInteger(1), "/Marked"));
}

// A document to change with qpdf before it is checked.
struct Fixture {
  explicit Fixture(std::vector<testing::TestPage> pages)
      : pdf(testing::parse_test_pdf(testing::build_pdf(pages))) {}
  QPDFObjectHandle root() { return pdf->getRoot(); }
  // k counts from 0 and at() throws past the last page; a check lists the same page as k + 1.
  QPDFObjectHandle page(std::size_t k) { return pdf->getAllPages().at(k); }
  void set_content(std::size_t k, const std::string& content) {
    page(k).replaceKey("/Contents", QPDFObjectHandle::newStream(pdf.get(), content));
  }
  void set_info(const std::string& info) {
    pdf->getTrailer().replaceKey("/Info",
                                 pdf->makeIndirectObject(QPDFObjectHandle::parse(info)));
  }
  // Reports on freshly written bytes, not on the objects in memory. When there is no report the
  // test is marked failed and an empty one is returned, on which check() throws from at() instead
  // of reading past the end.
  AccessibilityReport report() {
    auto report = accessibility_report(base::share(testing::write_test_pdf(*pdf)));
    EXPECT_TRUE(report);
    return report.value_or(AccessibilityReport{});
  }
  // Uses the kind's value as an index into the list, which works only while the report lists its
  // checks in the order of the enum; the first report test below pins that order.
  AccessibilityCheck check(Kind kind) {
    auto checks = report().checks;
    return checks.at(static_cast<std::size_t>(kind));
  }
  std::shared_ptr<QPDF> pdf;
};

TEST(AccessibilityReport, a_plain_document_lists_the_six_checks_in_order) {
  Fixture doc(testing::numbered_pages(2));
  const AccessibilityReport report = doc.report();
  ASSERT_EQ(report.checks.size(), 6u);
  // The two numbered pages carry text but no title, language or tags, which fails the first three
  // checks. Bookmarks and tab order are not needed, as the document is short and its pages have no
  // links or fields.
  EXPECT_EQ(report.checks, (std::vector<AccessibilityCheck>{
                               {{}, Status::Failed, Kind::Title},
                               {{}, Status::Failed, Kind::Language},
                               {{}, Status::Failed, Kind::Tags},
                               {{}, Status::Passed, Kind::ReadableText},
                               {{}, Status::NotNeeded, Kind::Bookmarks},
                               {{}, Status::NotNeeded, Kind::TabOrder},
                           }));
}

TEST(AccessibilityReport, title_needs_text_and_the_reader_showing_it) {
  struct Case {
    const char* info;
    const char* preferences;  // empty: none
    Status status;
  };
  // Only the second case passes, with a title that has text together with the boolean true. The
  // others lack one half each: no preference, a title of blanks only, the name /true, or no title
  // at all.
  const Case cases[] = {
      {"<< /Title (Lease) >>", "", Status::Failed},
      {"<< /Title (Lease) >>", "<< /DisplayDocTitle true >>", Status::Passed},
      {"<< /Title (   ) >>", "<< /DisplayDocTitle true >>", Status::Failed},
      {"<< /Title (Lease) >>", "<< /DisplayDocTitle /true >>", Status::Failed},
      {"<< >>", "<< /DisplayDocTitle true >>", Status::Failed},
  };
  for (const Case& c : cases) {
    Fixture doc(testing::numbered_pages(1));
    doc.set_info(c.info);
    if (*c.preferences)
      doc.root().replaceKey("/ViewerPreferences",
                            doc.pdf->makeIndirectObject(QPDFObjectHandle::parse(c.preferences)));
    EXPECT_EQ(doc.check(Kind::Title).status, c.status) << c.info << " " << c.preferences;
  }
}

TEST(AccessibilityReport, language_and_tags) {
  Fixture doc(testing::numbered_pages(1));
  doc.root().replaceKey("/Lang", QPDFObjectHandle::newString("en-AU"));
  doc.root().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked true >>"));
  EXPECT_EQ(doc.check(Kind::Language).status, Status::Passed);
  // Tags need both halves, the mark in /MarkInfo and a /StructTreeRoot. The three checks in turn
  // see the mark alone, then both, then the tree with a /Marked that is only a name.
  EXPECT_EQ(doc.check(Kind::Tags).status, Status::Failed) << "marked, but no structure tree";
  doc.root().replaceKey("/StructTreeRoot",
                        doc.pdf->makeIndirectObject(QPDFObjectHandle::parse(
                            "<< /Type /StructTreeRoot >>")));
  EXPECT_EQ(doc.check(Kind::Tags).status, Status::Passed);
  doc.root().replaceKey("/MarkInfo", QPDFObjectHandle::parse("<< /Marked /true >>"));
  EXPECT_EQ(doc.check(Kind::Tags).status, Status::Failed);
}

TEST(AccessibilityReport, pages_that_are_only_pictures_are_listed) {
  Fixture doc(testing::numbered_pages(4));
  // These contents replace the numbered text, so indexes 0, 1 and 2 come back as pages 1, 2 and 3;
  // page 4 keeps its text and is not listed.
  for (std::size_t k : {0, 1, 2}) doc.set_content(k, "q 612 0 0 792 0 0 cm /Im0 Do Q");
  const AccessibilityCheck readable = doc.check(Kind::ReadableText);
  EXPECT_EQ(readable.status, Status::Failed);
  EXPECT_EQ(readable.pages, (std::vector<std::uint64_t>{1, 2, 3}));
}

TEST(AccessibilityReport, text_in_a_form_of_the_pages_resources_or_split_contents_counts) {
  Fixture doc(testing::numbered_pages(3));
  // Page 1: the words only inside a form it draws.
  QPDFObjectHandle form = QPDFObjectHandle::newStream(doc.pdf.get(), "BT (Inside) Tj ET");
  form.replaceDict(QPDFObjectHandle::parse(
      "<< /Type /XObject /Subtype /Form /BBox [0 0 612 792] >>"));
  QPDFObjectHandle resources = doc.page(0).getKey("/Resources");
  resources.replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
  resources.getKey("/XObject").replaceKey("/Fm0", form);
  doc.set_content(0, "/Fm0 Do");
  // Page 2: the text object opens in one stream and shows its text in the next.
  QPDFObjectHandle parts = QPDFObjectHandle::newArray();
  // The streams of a /Contents array are read as one, so BT in the first still holds in the
  // second. Looking at each stream alone would find BT without a text operator, then Tj without
  // BT, and wrongly list the page.
  parts.appendItem(QPDFObjectHandle::newStream(doc.pdf.get(), "BT /F1 12 Tf"));
  parts.appendItem(QPDFObjectHandle::newStream(doc.pdf.get(), "(Split) Tj ET"));
  doc.page(1).replaceKey("/Contents", parts);
  // Page 3: a picture form is no text.
  QPDFObjectHandle picture = QPDFObjectHandle::newStream(doc.pdf.get(), "0 0 m 1 1 l S");
  picture.replaceDict(QPDFObjectHandle::parse("<< /Subtype /Form /BBox [0 0 1 1] >>"));
  doc.page(2).getKey("/Resources").replaceKey("/XObject", QPDFObjectHandle::parse("<< >>"));
  doc.page(2).getKey("/Resources").getKey("/XObject").replaceKey("/Fm1", picture);
  doc.set_content(2, "/Fm1 Do");

  const AccessibilityCheck readable = doc.check(Kind::ReadableText);
  EXPECT_EQ(readable.pages, (std::vector<std::uint64_t>{3}));
}

TEST(AccessibilityReport, bookmarks_are_needed_past_twenty_pages) {
  Fixture twenty(testing::numbered_pages(20));
  EXPECT_EQ(twenty.check(Kind::Bookmarks).status, Status::NotNeeded);

  Fixture long_one(testing::numbered_pages(21));
  EXPECT_EQ(long_one.check(Kind::Bookmarks).status, Status::Failed);
  long_one.root().replaceKey("/Outlines", long_one.pdf->makeIndirectObject(
                                              QPDFObjectHandle::parse("<< /Count 0 >>")));
  // An /Outlines dictionary alone is not enough; the check passes once /First leads to an item.
  EXPECT_EQ(long_one.check(Kind::Bookmarks).status, Status::Failed) << "outlines without /First";
  QPDFObjectHandle item = long_one.pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Title (One) >>"));
  long_one.root().getKey("/Outlines").replaceKey("/First", item);
  EXPECT_EQ(long_one.check(Kind::Bookmarks).status, Status::Passed);
}

TEST(AccessibilityReport, tab_order_of_pages_with_links_or_fields) {
  std::vector<testing::TestPage> pages = testing::numbered_pages(3);
  ASSERT_GE(pages.size(), 3u);
  // Page 2 gets a link and no /Tabs, page 3 an annotation with /Tabs /S, and page 1 an empty
  // /Annots, so only page 2 may be listed.
  pages[1].annotations.push_back({"Link", 50, 50, 100, 100, "", 0});
  pages[2].annotations.push_back({});
  Fixture doc(pages);
  doc.page(2).replaceKey("/Tabs", QPDFObjectHandle::newName("/S"));
  doc.page(0).replaceKey("/Annots", QPDFObjectHandle::newArray());  // empty: no links
  const AccessibilityCheck tabs = doc.check(Kind::TabOrder);
  EXPECT_EQ(tabs.status, Status::Failed);
  EXPECT_EQ(tabs.pages, (std::vector<std::uint64_t>{2}));

  doc.page(1).replaceKey("/Tabs", QPDFObjectHandle::newName("/S"));
  // The whole check is compared here, so the page list must be empty again once page 2 has /Tabs
  // /S.
  EXPECT_EQ(doc.check(Kind::TabOrder), (AccessibilityCheck{{}, Status::Passed, Kind::TabOrder}));
  doc.page(1).replaceKey("/Tabs", QPDFObjectHandle::newString("S"));
  EXPECT_EQ(doc.check(Kind::TabOrder).pages, (std::vector<std::uint64_t>{2}))
      << "a string is not the name /S";
}

TEST(AccessibilityReport, bytes_that_do_not_load_give_no_report) {
  // Text that is no PDF and no bytes at all both give nullopt, which differs from a report whose
  // checks failed.
  EXPECT_EQ(accessibility_report(base::share(std::string_view("not a PDF at all"))),
            std::nullopt);
  EXPECT_EQ(accessibility_report(base::share(base::Bytes{})), std::nullopt);
}

}  // namespace
}  // namespace pdfedit
