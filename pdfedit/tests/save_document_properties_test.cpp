/*
 * Checks how title, author, subject, keywords and language get into a PDF and out again. One test
 * runs a whole save through save_with_info and compares what pdfinfo, qpdf and
 * read_document_properties find in the same bytes. Two others plant entries in a parsed PDF first,
 * so they can show what writing keeps, replaces or removes and how reading treats odd values. The
 * language rule is tested alone, and its refusal explains why a bad tag leaves the old /Lang in
 * place.
 */
#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdfedit/pdfedit.hpp"
#include "pdfedit/save/document_properties.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"

namespace pdfedit {
namespace {

// Source page index 0 under key 1 with no quarter turns.
std::vector<PageEntry> one_page() { return {{FilePage{0}, 1, 0}}; }

base::Bytes save_with_info(const base::SharedBytes& source, const DocInfo& info) {
  DocumentEdits edits;
  edits.info = info;
  auto saved = save_edited_pdf(source, one_page(), {}, edits);
  // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value. A
  // failed save therefore goes on and hands back empty bytes.
  EXPECT_TRUE(saved.ok()) << (saved.ok() ? "" : saved.error());
  return saved.ok() ? std::move(saved).value() : base::Bytes{};
}

TEST(SaveDocumentProperties, language_tags) {
  // Outer spaces are ignored, and an empty tag is accepted because it means no language.
  for (const char* good : {"en", "eng", "en-AU", "zh-Hant-TW", "de-DE-1996", "  en-AU  ", ""})
    EXPECT_EQ(check_language_tag(good), std::nullopt) << good;
  // The first part fails at one letter (e, i-klingon) and at seven (english). A later part fails
  // when empty or at nine characters (abcdefghi).
  for (const char* bad :
       {"e", "english", "en-", "-en", "en--AU", "en_AU", "i-klingon", "en-abcdefghi", "é-AU"})
    EXPECT_EQ(check_language_tag(bad), "Write a language code, such as en-AU") << bad;
}

TEST(SaveDocumentProperties, written_and_read_back_by_pdfinfo_and_by_us) {
  auto source = testing::build_shared_pdf(testing::numbered_pages(1));
  // The title and language carry outer spaces, which the save must trim: every reader below
  // expects them gone.
  const DocInfo info{"  Lease – Smith v Jones ", "Ann Écrivain", "Tenancy", "lease, 2026",
                     " en-AU "};
  auto saved = save_with_info(source, info);
  EXPECT_EQ(testing::qpdf_check(saved).exit_code, 0);
  auto report = testing::pdfinfo(saved).output;
  EXPECT_EQ(testing::pdfinfo_field(report, "Title"), "Lease – Smith v Jones");
  EXPECT_EQ(testing::pdfinfo_field(report, "Author"), "Ann Écrivain");
  EXPECT_EQ(testing::pdfinfo_field(report, "Subject"), "Tenancy");
  EXPECT_EQ(testing::pdfinfo_field(report, "Keywords"), "lease, 2026");
  EXPECT_EQ(read_document_properties(base::share(saved)),
            (DocInfo{"Lease – Smith v Jones", "Ann Écrivain", "Tenancy", "lease, 2026", "en-AU"}));

  auto pdf = testing::parse_test_pdf(saved);
  auto dict = pdf->getTrailer().getKey("/Info");
  EXPECT_TRUE(dict.isIndirect());
  EXPECT_EQ(dict.getKey("/Subject").getStringValue(), "Tenancy");  // ASCII as its own bytes
  // FE FF is the mark that opens UTF-16BE text, the form used once a value is not plain ASCII.
  EXPECT_EQ(dict.getKey("/Author").getStringValue().substr(0, 2), "\xFE\xFF");
  EXPECT_TRUE(
      pdf->getRoot().getKey("/ViewerPreferences").getKey("/DisplayDocTitle").getBoolValue());
  EXPECT_EQ(pdf->getRoot().getKey("/Lang").getStringValue(), "en-AU");
}

TEST(SaveDocumentProperties, inline_info_becomes_a_reference_and_bad_language_is_not_written) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  // Parsed this way the dictionary sits directly in the trailer. /Creator has no field in DocInfo,
  // so it must survive the rewrite.
  pdf->getTrailer().replaceKey("/Info",
                               QPDFObjectHandle::parse("<< /Creator (Kept) /Title (Old) >>"));
  pdf->getRoot().replaceKey("/Lang", QPDFObjectHandle::newString("fr"));
  auto prefs = pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /HideToolbar true >>"));
  pdf->getRoot().replaceKey("/ViewerPreferences", prefs);
  // The tag english fails check_language_tag, so the old fr stays, while the empty author adds no
  // key.
  write_document_properties(*pdf, {"New", "", "", "", "english"});
  auto dict = pdf->getTrailer().getKey("/Info");
  EXPECT_TRUE(dict.isIndirect());
  EXPECT_EQ(dict.getKey("/Creator").getStringValue(), "Kept");
  EXPECT_EQ(dict.getKey("/Title").getStringValue(), "New");
  EXPECT_FALSE(dict.hasKey("/Author"));
  EXPECT_EQ(pdf->getRoot().getKey("/Lang").getStringValue(), "fr");
  // The preferences were a separate object and are now held directly in the catalog, with
  // /HideToolbar carried over.
  auto now = pdf->getRoot().getKey("/ViewerPreferences");
  EXPECT_FALSE(now.isIndirect());
  EXPECT_TRUE(now.getKey("/HideToolbar").getBoolValue());
  EXPECT_TRUE(now.getKey("/DisplayDocTitle").getBoolValue());

  // An empty title removes /Title and leaves the preferences alone; empty language removes /Lang.
  pdf->getRoot().removeKey("/ViewerPreferences");
  // Three spaces trim to nothing, so this title counts as empty.
  write_document_properties(*pdf, {"   ", "", "", "", ""});
  EXPECT_FALSE(pdf->getTrailer().getKey("/Info").hasKey("/Title"));
  EXPECT_FALSE(pdf->getRoot().hasKey("/ViewerPreferences"));
  EXPECT_FALSE(pdf->getRoot().hasKey("/Lang"));
}

TEST(SaveDocumentProperties, reading) {
  auto pdf = testing::parse_test_pdf(testing::build_pdf(testing::numbered_pages(1)));
  auto info = pdf->makeIndirectObject(QPDFObjectHandle::newDictionary());
  // Reading keeps the title's outer spaces but trims those of the language.
  info.replaceKey("/Title", QPDFObjectHandle::newString("  spaced  "));
  // EF BB BF marks the string as UTF-8, and the mark itself must not show up in the value read.
  info.replaceKey("/Author", QPDFObjectHandle::newString("\xEF\xBB\xBFUTF-8 \xC3\xA9"));
  info.replaceKey("/Subject", QPDFObjectHandle::newString("\xE9t\xE9"));  // PDFDocEncoding
  // A value that is not a string reads as empty.
  info.replaceKey("/Keywords", QPDFObjectHandle::newInteger(4));
  pdf->getTrailer().replaceKey("/Info", info);
  pdf->getRoot().replaceKey("/Lang", QPDFObjectHandle::newString(" de "));
  auto bytes = base::share(testing::write_test_pdf(*pdf));
  EXPECT_EQ(read_document_properties(bytes), (DocInfo{"  spaced  ", "UTF-8 é", "été", "", "de"}));
  // Bytes that are no PDF give empty properties, not an error.
  EXPECT_EQ(read_document_properties(base::share(std::string_view("no pdf"))), DocInfo{});
}

}  // namespace
}  // namespace pdfedit
