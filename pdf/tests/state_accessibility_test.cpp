// The accessibility check of the open document: what it checks is what a save would write.

#include <gtest/gtest.h>
#include <qpdf/QPDF.hh>

#include "pdf/state/accessibility.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace pdf::state {
namespace {

using Kind = AccessibilityCheckKind;
using Status = AccessibilityStatus;

// A PDF whose pages are pictures only, with a title its reader is not asked to show.
base::Bytes scanned_pdf(int pages) {
  // The built PDF is parsed, changed as objects and written again, so the tests load ordinary file
  // bytes.
  auto pdf = pdfedit::testing::parse_test_pdf(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages)));
  // The new contents hold no text operators. The matrix stretches the one-unit picture square over
  // 612 by 792 points, a whole Letter page.
  for (QPDFObjectHandle page : pdf->getAllPages())
    page.replaceKey("/Contents",
                    QPDFObjectHandle::newStream(pdf.get(), "q 612 0 0 792 0 0 cm /Im0 Do Q"));
  // The trailer's /Info has to be an indirect reference, hence makeIndirectObject around the
  // parsed dictionary.
  pdf->getTrailer().replaceKey(
      "/Info", pdf->makeIndirectObject(QPDFObjectHandle::parse("<< /Title (Lease) >>")));
  return pdfedit::testing::write_test_pdf(*pdf);
}

// The load result is unwrapped without a check, so callers must pass bytes that load.
App app_with(base::Bytes bytes) {
  App app;
  app.document = std::move(load_document(std::move(bytes), std::nullopt, "Lease.pdf")).value();
  return app;
}

// The check runs on a worker; this waits for its answer.
void check_now(App& app) {
  check_accessibility(app);
  take_accessibility_check(app, true);
}

// The enum value serves as the index into the checks, so the order of the kinds and the order of
// the report must stay the same. The report must exist; callers assert that first.
Status status_of(const App& app, Kind kind) {
  return app.dialogs.accessibility_report->checks.at(static_cast<std::size_t>(kind)).status;
}

TEST(CheckAccessibility, ATitleSetInPropertiesPassesOnCheckAgain) {
  App app = app_with(scanned_pdf(3));
  check_now(app);
  ASSERT_TRUE(app.dialogs.accessibility_report);
  EXPECT_EQ(status_of(app, Kind::Title), Status::Failed) << "the reader is not asked to show it";
  // Pages count from 1, so a three-page scan lists 1, 2 and 3. This reference points into the
  // current report and must not be used once the second check below has replaced it.
  const AccessibilityCheck& readable = app.dialogs.accessibility_report->checks.at(3);
  EXPECT_EQ(readable.pages, (std::vector<std::uint64_t>{1, 2, 3}));

  // The title's wording does not change, so the later pass comes from the pending edit and not
  // from a better title. The document's own bytes are untouched.
  app.document->edits.info = pdfedit::DocInfo{"Lease", "", "", "", "en-AU"};
  // Button 0 is "Check again": it starts another check on the worker, whose answer still has to be
  // taken before the report is read.
  apply_accessibility_result(app, {false, 0}, false);
  take_accessibility_check(app, true);
  ASSERT_TRUE(app.dialogs.accessibility_report);
  EXPECT_EQ(status_of(app, Kind::Title), Status::Passed);
  EXPECT_EQ(status_of(app, Kind::Language), Status::Passed);
  EXPECT_FALSE(app.frame.notice);
}

// The text box exists only among the unsaved edits, so the page passes only if the check reads
// what a save would produce rather than the loaded bytes.
TEST(CheckAccessibility, AnUnsavedTextBoxGivesAScannedPageText) {
  App app = app_with(scanned_pdf(1));
  add_mark(
      *app.document, 1, 72, 700,
      pdfedit::TextBox{
          {pdfedit::TextRun{"Clause one", false, false, false, {}, {}}}, 12, pdfedit::Helvetica{}});
  check_now(app);
  ASSERT_TRUE(app.dialogs.accessibility_report);
  EXPECT_EQ(status_of(app, Kind::ReadableText), Status::Passed);
}

TEST(CheckAccessibility, AFailureKeepsTheEarlierReportAndSaysSo) {
  App app = app_with(scanned_pdf(1));
  check_now(app);
  ASSERT_TRUE(app.dialogs.accessibility_report);
  // A copy, not a reference, so that the comparison after the failed check would notice any change
  // to the report.
  const AccessibilityReport earlier = *app.dialogs.accessibility_report;
  // The bytes are swapped after loading, which moves the failure into the check itself.
  app.document->bytes = base::share(std::string_view("%PDF-1.7 and nothing a reader can use"));
  check_now(app);
  EXPECT_EQ(app.frame.notice, "Could not check this PDF, please try again.");
  EXPECT_EQ(app.dialogs.accessibility_report, earlier);

  App fresh = app_with(scanned_pdf(1));
  fresh.document->bytes = app.document->bytes;
  check_now(fresh);
  EXPECT_FALSE(fresh.dialogs.accessibility_report) << "no window opens on a failed first check";
  EXPECT_EQ(fresh.frame.notice, "Could not check this PDF, please try again.");

  // With no document there is nothing to check: the waiting take must return, and no notice
  // appears.
  App none;
  check_now(none);
  EXPECT_FALSE(none.dialogs.accessibility_report);
  EXPECT_FALSE(none.frame.notice);
}

// The check saves the whole document, so it runs on a worker; its answer is only about the
// document it was asked of.
TEST(CheckAccessibility, RunsOffTheWindowAndAnswersOnlyForItsDocument) {
  enum class Meanwhile { nothing, closed, replaced };
  for (Meanwhile meanwhile : {Meanwhile::nothing, Meanwhile::closed, Meanwhile::replaced}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    App app = app_with(scanned_pdf(1));
    check_accessibility(app);
    // The flag and the status text are set by the call itself, before any answer is taken.
    EXPECT_TRUE(app.jobs.accessibility_checking);
    EXPECT_EQ(app.ribbon.status_text, "Checking this PDF…");
    if (meanwhile == Meanwhile::closed) app.document.reset();
    // The replacement is a valid document too, so the answer has to be dropped because it belongs
    // to another document, not because none is open.
    if (meanwhile == Meanwhile::replaced) app.document = app_with(scanned_pdf(2)).document;
    // The take reports true even when it drops the answer, since the job is over; the flag and the
    // status text must be cleared in that case as well.
    EXPECT_TRUE(take_accessibility_check(app, true));
    EXPECT_FALSE(app.jobs.accessibility_checking);
    EXPECT_EQ(app.dialogs.accessibility_report.has_value(), meanwhile == Meanwhile::nothing);
    EXPECT_FALSE(app.frame.notice);
    EXPECT_EQ(app.ribbon.status_text, "");
  }
}

// In a result the first value is Escape and the second the pressed button, 0 for "Check again" and
// 1 for "Close". Opening the properties closes the report.
TEST(CheckAccessibility, TheWindowsAnswers) {
  struct Case {
    const char* name;
    DialogResult result;
    bool properties;
    bool report_kept;
    bool properties_open;
  };
  const Case cases[] = {
      {"nothing pressed", {}, false, true, false},
      {"Escape", {true, std::nullopt}, false, false, false},
      {"Close", {false, 1}, false, false, false},
      {"Check again", {false, 0}, false, true, false},
      {"Document properties", {}, true, false, true},
  };
  for (const Case& c : cases) {
    App app = app_with(scanned_pdf(1));
    check_now(app);
    apply_accessibility_result(app, c.result, c.properties);
    // Only "Check again" leaves a job to wait for; in the other cases this returns without
    // changing what the answer left.
    take_accessibility_check(app, true);
    EXPECT_EQ(app.dialogs.accessibility_report.has_value(), c.report_kept) << c.name;
    EXPECT_EQ(app.dialogs.properties_dialog.has_value(), c.properties_open) << c.name;
    // The dialog shows the title stored in the PDF, "Lease", and not the file name "Lease.pdf".
    if (c.properties_open) EXPECT_EQ(app.dialogs.properties_dialog->title, "Lease") << c.name;
  }
}

}  // namespace
}  // namespace pdf::state
