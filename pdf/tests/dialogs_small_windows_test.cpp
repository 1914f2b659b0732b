// The accessibility window and the small dialogs, drawn by the whole frame update.

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "base/channel.hpp"
#include "pdf/dialogs/accessibility_window.hpp"
#include "pdf/dialogs/shortcuts_window.hpp"
#include "pdf/state/accessibility.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"

namespace {

using pdf::state::AccessibilityCheck;
using pdf::state::AccessibilityReport;
using Kind = pdf::state::AccessibilityCheckKind;
using Status = pdf::state::AccessibilityStatus;

// Builds a report with one check for each kind from 0 to 5, in that order. Kinds in the list fail
// and the others pass, except that Bookmarks and TabOrder become NotNeeded when they are not
// listed. With {Title, Tags}, for example, two checks fail, two pass and two are not needed.
AccessibilityReport report_failing(std::initializer_list<Kind> failing) {
  AccessibilityReport report;
  for (int k = 0; k < 6; ++k) {
    // The cast relies on the six kinds having the values 0 to 5 without a gap; a new kind would
    // also need a higher loop limit.
    const auto kind = static_cast<Kind>(k);
    const bool failed = std::find(failing.begin(), failing.end(), kind) != failing.end();
    Status status = failed ? Status::Failed : Status::Passed;
    if (!failed && (kind == Kind::Bookmarks || kind == Kind::TabOrder)) status = Status::NotNeeded;
    std::vector<std::uint64_t> pages;
    // Only these two kinds get page numbers when they fail; the other failed checks carry an empty
    // list.
    if (failed && (kind == Kind::ReadableText || kind == Kind::TabOrder)) pages = {1, 2, 3};
    report.checks.push_back({pages, status, kind});
  }
  return report;
}

// Counts exact matches of both label and role, so a heading with the same words as a button is
// left out.
std::size_t count_buttons(std::string_view label) {
  std::size_t n = 0;
  for (const ui::WidgetRecord& w : ui::recorded_widgets())
    n += w.label == label && w.role == ui::WidgetRole::button;
  return n;
}

// Calls the wording functions directly, without a window. They cover the joining of one, two and
// three page numbers, and the singular and plural of the summary.
TEST(AccessibilityWindow, Sentences) {
  using pdf::dialogs::page_list_words;
  EXPECT_EQ(page_list_words({4}), "4");
  EXPECT_EQ(page_list_words({2, 5}), "2 and 5");
  EXPECT_EQ(page_list_words({2, 5, 9}), "2, 5 and 9");
  EXPECT_EQ(pdf::dialogs::accessibility_summary(0), "Nothing to fix here.");
  EXPECT_EQ(pdf::dialogs::accessibility_summary(1), "1 thing to fix.");
  EXPECT_EQ(pdf::dialogs::accessibility_summary(2), "2 things to fix.");
  EXPECT_EQ(pdf::dialogs::check_advice({{1, 2, 3}, Status::Failed, Kind::ReadableText}),
            "Pages 1, 2 and 3 are pictures with no text. Make searchable, in the PDF editor on "
            "the web, gives them text.");
  EXPECT_EQ(pdf::dialogs::check_advice({{}, Status::NotNeeded, Kind::Bookmarks}),
            "Not needed: it has fewer than 21 pages.");
  EXPECT_EQ(pdf::dialogs::check_advice({{}, Status::NotNeeded, Kind::Title}),
            pdf::dialogs::check_advice({{}, Status::Failed, Kind::Title}))
      << "anything but passed shows the failed sentence";
}

// Each icon is recorded under its own name followed by the row's label, so one lookup checks both
// that the row is there and that it shows the right status.
TEST(AccessibilityWindow, RowsWithTheirIconsAndButtons) {
  ribbon_testing::RibbonFrame frame;
  frame.app.dialogs.accessibility_report = report_failing({Kind::Title, Kind::Tags});
  frame.harness.run_frames(2);
  EXPECT_NE(ui::find_widget("2 things to fix.", ui::WidgetRole::heading), nullptr);
  for (const char* icon :
       {"XCircle Title", "CheckCircle Language", "XCircle Tags", "CheckCircle Readable text",
        "MinusCircle Bookmarks", "MinusCircle Tab order"})
    EXPECT_NE(ui::find_widget(icon), nullptr) << icon;
  // Tags failed too but brings no such button, and Language, which can bring one, passed. That
  // leaves exactly one.
  EXPECT_EQ(count_buttons("Document properties"), 1u) << "on the failed Title row only";
  EXPECT_NE(ui::find_widget("Check again", ui::WidgetRole::button), nullptr);
  // ImGui takes a window's identity from the part after ###, so the visible title can change
  // without making a new window.
  ImGuiWindow* window = ImGui::FindWindowByName("Accessibility check###dialog.accessibility");
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->Size.x, 460);

  // Swapping the report under the open window must change the summary on the very next frame,
  // which shows that the count is not kept from the earlier report.
  frame.app.dialogs.accessibility_report = report_failing({Kind::Language});
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("1 thing to fix.", ui::WidgetRole::heading), nullptr);
}

// The button on a failed Language row swaps one dialog for the other: the report is cleared in the
// same step that opens the properties, so the two are not open together.
TEST(AccessibilityWindow, DocumentPropertiesOpensTheirDialogInstead) {
  ribbon_testing::RibbonFrame frame;
  frame.app.dialogs.accessibility_report = report_failing({Kind::Language});
  frame.harness.run_frames(2);
  frame.click("Document properties");
  EXPECT_FALSE(frame.app.dialogs.accessibility_report);
  EXPECT_TRUE(frame.app.dialogs.properties_dialog);
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("Document properties", ui::WidgetRole::heading), nullptr);
}

TEST(AccessibilityWindow, CheckAgainOnBytesThatDoNotLoadKeepsTheReport) {
  ribbon_testing::RibbonFrame frame;
  const AccessibilityReport earlier = report_failing({Kind::Title});
  frame.app.dialogs.accessibility_report = earlier;
  // The bytes are spoiled after the document is in place, so the failure comes from the new check
  // and not from opening the file.
  frame.app.document->bytes = base::share(std::string_view("not a PDF"));
  frame.harness.run_frames(2);
  frame.click("Check again");
  // The check's answer is taken by a direct call instead of drawing frames until it lands, so the
  // outcome can be compared straight after.
  take_accessibility_check(frame.app, true);
  EXPECT_EQ(frame.app.dialogs.accessibility_report, earlier);
  EXPECT_EQ(frame.app.frame.notice, "Could not check this PDF, please try again.");
}

TEST(ReadTheWords, ARunningJobShowsProgressAndEscapeKeepsIt) {
  ribbon_testing::RibbonFrame frame;
  // The sender stays in scope and sends nothing, so the job counts as running for the whole test.
  auto [sender, receiver] = base::channel<pdf::cloud::CloudReply<pdf::cloud::ServerFile>>();
  frame.app.jobs.pdf_job_kind =
      pdf::state::ToolJobKind::SaveAsWord;  // a Word conversion shows it too
  frame.app.jobs.pdf_job_rx = std::move(receiver);
  // This is an optional page index: 0 is a real page, and only an empty value means that the
  // dialog is closed.
  frame.app.dialogs.read_words_page = 0;
  frame.app.desktop.shell = &frame.window;
  frame.harness.run_frames(2);
  EXPECT_NE(ui::find_widget("Reading the words. This takes a few seconds a page."), nullptr);
  EXPECT_EQ(ui::find_widget("Read the words", ui::WidgetRole::button), nullptr);
  // Progress has to move with no input from the user, so the dialog must ask the shell for another
  // frame within a quarter of a second.
  EXPECT_TRUE(frame.window.repaint_within(std::chrono::milliseconds(250)));
  frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  frame.harness.run_frames(1);
  // Escape closes this dialog when no job runs, as the next test shows; a running job keeps it
  // open.
  EXPECT_TRUE(frame.app.dialogs.read_words_page);
  // The shell pointer refers to a member of the frame, so it is cleared before the frame is torn
  // down.
  frame.app.desktop.shell = nullptr;
}

// With nobody signed in the job cannot start, which lets the test press the button without a
// server. The dialog then stays open with a notice until "Not now" or Escape closes it.
TEST(ReadTheWords, ButtonsStartTheJobOrClose) {
  ribbon_testing::RibbonFrame frame;
  frame.app.dialogs.read_words_page = 0;
  frame.harness.run_frames(2);
  frame.click("Read the words");
  EXPECT_TRUE(frame.app.dialogs.read_words_page) << "stays open for the progress";
  EXPECT_TRUE(frame.app.frame.notice) << "not signed in: the job says why it cannot start";
  frame.click("Not now");
  EXPECT_FALSE(frame.app.dialogs.read_words_page);

  frame.app.dialogs.read_words_page = 0;
  frame.harness.run_frames(2);
  frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  EXPECT_FALSE(frame.app.dialogs.read_words_page);
}

// Reads the whole settings file back from disk, so a test sees what was written and not what is in
// memory. A missing file gives an empty string.
std::string settings_text(const std::filesystem::path& folder) {
  std::ifstream in(folder / "settings.txt");
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(YourName, DoneWritesTheNameEvenWhenEmpty) {
  // Made before the frame, so that the settings are written to a temporary folder and not to the
  // user's own.
  home_testing::ConfigFolder config;
  ribbon_testing::RibbonFrame frame;
  frame.app.settings.name = "Jo Bloggs";
  frame.app.dialogs.name_dialog_open = true;
  frame.harness.run_frames(2);
  ASSERT_TRUE(frame.harness.click_widget("Your name", ui::WidgetRole::text_field));
  frame.harness.run_frames(1);
  frame.harness.type_text(" Jr");
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.settings.name, "Jo Bloggs Jr") << "every change goes straight in";
  frame.click("Done");
  EXPECT_FALSE(frame.app.dialogs.name_dialog_open);
  EXPECT_NE(settings_text(config.dir.path()).find("Jo Bloggs Jr"), std::string::npos);

  // The name is emptied in memory only, so the old name can leave the file only if Done writes the
  // empty one over it.
  frame.app.settings.name.clear();
  frame.app.dialogs.name_dialog_open = true;
  frame.harness.run_frames(2);
  frame.click("Done");
  EXPECT_EQ(settings_text(config.dir.path()).find("Jo Bloggs"), std::string::npos);
  EXPECT_FALSE(frame.app.frame.notice);
}

TEST(YourName, AFolderThatCannotBeWrittenGivesTheNotice) {
  home_testing::ConfigFolder config;
  // Root is not stopped by permission bits, so the body runs as an ordinary user. Mode 0500 takes
  // away the right to create files in the folder, and 0700 gives it back before the results are
  // gathered into one bool.
  const bool told = platform::tests::as_ordinary_user(config.dir.path(), [&] {
    ::chmod(config.dir.path().c_str(), 0500);
    ribbon_testing::RibbonFrame frame;
    frame.app.settings.name = "Jo";
    frame.app.dialogs.name_dialog_open = true;
    frame.harness.run_frames(2);
    // Escape saves the name just as Done does, so the failure is reported this way too. The dialog
    // still closes and the name stays in memory.
    frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
    ::chmod(config.dir.path().c_str(), 0700);
    return !frame.app.dialogs.name_dialog_open &&
           frame.app.frame.notice == "Your name could not be saved on this computer." &&
           frame.app.settings.name == "Jo";
  });
  EXPECT_TRUE(told);
  EXPECT_FALSE(std::filesystem::exists(config.dir / "settings.txt"));
}

// Builds the expected labels from the shortcut table and looks for them as one unbroken run among
// the drawn widgets, so a missing, extra or misplaced row fails.
TEST(KeyboardShortcuts, FifteenRowsInThreeSectionsInOrder) {
  ribbon_testing::RibbonFrame frame;
  frame.app.dialogs.shortcuts_window_open = true;
  frame.harness.run_frames(2);
  std::vector<std::string> shown;
  for (const ui::WidgetRecord& w : ui::recorded_widgets()) shown.push_back(w.label);
  std::vector<std::string> expected{"The file"};
  std::size_t rows = 0;
  for (const pdf::dialogs::ShortcutSection& section : pdf::dialogs::shortcut_sections()) {
    // The first title already starts the list, so adding it again would shift all that follows.
    if (section.title != "The file") expected.emplace_back(section.title);
    for (const pdf::dialogs::Shortcut& row : section.rows) {
      expected.emplace_back(row.keys);
      expected.emplace_back(row.meaning);
      ++rows;
    }
  }
  EXPECT_EQ(rows, 15u);
  // Widgets drawn before the first section are skipped by starting at its title.
  auto first = std::find(shown.begin(), shown.end(), "The file");
  // Guards the range built next, which would otherwise run past the end of the drawn labels.
  ASSERT_GE(shown.end() - first, static_cast<long>(expected.size()));
  EXPECT_EQ(std::vector<std::string>(first, first + static_cast<long>(expected.size())), expected);
  ASSERT_GE(pdf::dialogs::shortcut_sections().size(), 2u);
  ASSERT_GE(pdf::dialogs::shortcut_sections()[1].rows.size(), 6u);
  // Index 5 is the sixth row of the second section, so moving a row in the table breaks this
  // check.
  EXPECT_EQ(pdf::dialogs::shortcut_sections()[1].rows[5].keys, "Ctrl+F1");
  frame.click("Done");
  EXPECT_FALSE(frame.app.dialogs.shortcuts_window_open);
}

}  // namespace
