// The document dialogs: what their answers record, and how the frame hosts them.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <imgui_internal.h>
#include "base/testing/temp_dir.hpp"
#include "pdf/dialogs/crop_window.hpp"
#include "pdf/dialogs/page_labels_window.hpp"
#include "pdf/dialogs/properties_window.hpp"
#include "pdf/dialogs/tools_panel.hpp"
#include "pdf/state/accessibility.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"

namespace {

using pdf::state::App;
using pdf::state::DialogResult;
using pdf::state::LabelRow;
using pdfedit::PageLabelStyle;

// The tests work at three levels: some hand a dialog's answer straight to the state functions,
// some check the texts and rules the dialogs show, and the rest run real frames with keys and
// clicks. The App is the state they share: app.dialogs holds what is open, document->edits what
// was chosen, and document->undo one entry for each recorded step. In the frame tests, frames must
// run after something is opened or pressed, because windows and widget records exist only once
// they are drawn.
App app_with_document() {
  App app;
  app.document = frame_testing::test_document();
  return app;
}

// The first value says whether Escape was pressed, the second which button was: 0 is the main one,
// 1 is Cancel.
const DialogResult kApply{false, 0};
const DialogResult kCancel{false, 1};
const DialogResult kEscape{true, std::nullopt};
// What a dialog gives on a frame where nothing was pressed; it must stay open.
const DialogResult kNothing{};

TEST(DialogResults, EachDialogRecordsOnceAndOnlyOnItsMainButton) {
  struct Case {
    const char* name;
    std::function<void(App&)> open;
    std::function<void(App&, const DialogResult&)> answer;
    std::function<bool(const App&)> is_open;
  };
  // The lambdas in the cases capture info, crop and rows by reference, so these have to outlive
  // the table.
  const pdfedit::DocInfo info{"Lease", "", "", "", "en-AU"};
  pdfedit::CropSettings crop = pdf::state::default_crop_settings();
  const std::vector<LabelRow> rows{{"1", "", "1", PageLabelStyle::LowerRoman}};
  const std::vector<Case> cases = {
      {"properties", [](App& app) { pdf::state::open_properties_dialog(app); },
       [&](App& app, const DialogResult& r) { pdf::state::apply_properties_result(app, info, r); },
       [](const App& app) { return app.dialogs.properties_dialog.has_value(); }},
      {"crop", [&](App& app) { app.dialogs.crop_settings = crop; },
       [&](App& app, const DialogResult& r) { pdf::state::apply_crop_result(app, crop, r); },
       [](const App& app) { return app.dialogs.crop_settings.has_value(); }},
      {"page labels", [](App& app) { pdf::state::open_page_labels_dialog(app); },
       [&](App& app, const DialogResult& r) { pdf::state::apply_page_labels_result(app, rows, r); },
       [](const App& app) { return app.dialogs.page_labels_dialog.has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app = app_with_document();
    // A copy, not a reference, so that a change to the edits shows in the comparison.
    const pdfedit::DocumentEdits before = app.document->edits;
    // Reopening at the start of each round matters after kCancel, which closed the dialog; after
    // kNothing it is still open and is simply opened again.
    for (const DialogResult& r : {kNothing, kCancel, kEscape}) {
      c.open(app);
      c.answer(app, r);
      EXPECT_EQ(c.is_open(app), r == kNothing);
      EXPECT_EQ(app.document->edits, before);
      EXPECT_TRUE(app.document->undo.empty());
    }
    // The first press records a step even though the user changed nothing, because the document
    // had no such edit yet. The second applies equal values, so the count stays at 1 instead of
    // reaching 2.
    for (int press = 0; press < 2; ++press) {
      c.open(app);
      c.answer(app, kApply);
      EXPECT_FALSE(c.is_open(app));
      EXPECT_EQ(app.document->undo.size(), 1u) << "an unchanged Apply records once";
    }
  }
}

TEST(DialogResults, PropertiesUnchangedAreRecordedTheFirstTime) {
  App app = app_with_document();
  pdf::state::open_properties_dialog(app);
  // Copied before the answer is applied: Apply closes the dialog, which empties the optional the
  // value lives in.
  const pdfedit::DocInfo read = *app.dialogs.properties_dialog;
  pdf::state::apply_properties_result(app, read, kApply);
  // Until now info was unset, meaning the file's own properties stand. Storing the same values is
  // still a change from unset to set, hence one step; applying them again below adds none.
  ASSERT_TRUE(app.document->edits.info);
  EXPECT_EQ(*app.document->edits.info, read);
  pdf::state::open_properties_dialog(app);
  pdf::state::apply_properties_result(app, read, kApply);
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST(DialogResults, CropSaysWhenThePagesAreCroppedWithoutANotice) {
  App app = app_with_document();
  pdf::state::apply_crop_result(app, pdf::state::default_crop_settings(), kApply);
  // The status line carries this news; a notice is kept for other things and must stay empty.
  EXPECT_EQ(app.ribbon.status_text, "The pages are cropped when you save.");
  EXPECT_FALSE(app.frame.notice);
}

TEST(DialogResults, NoLabelRowsStoreAnEmptyListThatRemovesTheFilesLabels) {
  App app = app_with_document();
  // Gives the file labels of its own, so that there is something to remove. An unset edit would
  // keep them; an edit holding an empty list drops them.
  app.document->file_page_labels =
      std::vector<pdfedit::PageLabelRange>{{"", 0, 1, PageLabelStyle::LowerRoman}};
  pdf::state::apply_page_labels_result(app, {}, kApply);
  ASSERT_TRUE(app.document->edits.page_labels);
  EXPECT_TRUE(app.document->edits.page_labels->empty());
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST(DialogResults, YourNameIsSavedOnDoneAndOnEscape) {
  struct Case {
    bool done;
    DialogResult result;
    bool saves;
  };
  // Done and Escape both save, because the name is already in the settings as it is typed; only a
  // frame with neither leaves the dialog open.
  for (const Case& c :
       {Case{true, kNothing, true}, Case{false, kEscape, true}, Case{false, kNothing, false}}) {
    App app;
    app.dialogs.name_dialog_open = true;
    app.settings.name = "Jo Bloggs";
    int saved = 0;
    // The save is made to fail, which shows that the dialog closes all the same and that the
    // failure is told in a notice. The counter catches a second save.
    pdf::state::apply_name_result(app, c.done, c.result, [&](const pdf::shell::Settings& s) {
      EXPECT_EQ(s.name, "Jo Bloggs");
      ++saved;
      return base::Status(base::Failure{"no folder"});
    });
    EXPECT_EQ(saved, c.saves ? 1 : 0);
    EXPECT_EQ(app.dialogs.name_dialog_open, !c.saves);
    EXPECT_EQ(app.frame.notice.has_value(), c.saves);
  }
}

TEST(DialogResults, ADragOfOneWidgetIsOneUndoStep) {
  App app = app_with_document();
  pdfedit::PageStampOptions stamps;
  stamps.watermark = pdfedit::Watermark{};
  pdf::state::apply_stamp_options(app, stamps, 0);  // the tick: a click, no running gesture
  // Thirty opacities from 0.2 to 0.49 arrive under the same gesture id, 42, and merge into one
  // step. With the tick before them that makes two, not thirty-one.
  for (int frame = 0; frame < 30; ++frame) {
    stamps.watermark->opacity = 0.2f + 0.01f * static_cast<float>(frame);
    pdf::state::apply_stamp_options(app, stamps, 42);
  }
  EXPECT_EQ(app.document->undo.size(), 2u);
  EXPECT_EQ(app.document->edits.stamps, stamps);
  // Another widget, or the same one after an undo, starts a new step.
  stamps.watermark->text = "COPY";
  // The id is now 7, so the change cannot join the drag's step and becomes the third.
  pdf::state::apply_stamp_options(app, stamps, 7);
  EXPECT_EQ(app.document->undo.size(), 3u);
  // Three undos walk back the text, then the whole drag, then the tick, which leaves no watermark
  // at all.
  pdf::state::undo_or_redo(app, false);
  pdf::state::undo_or_redo(app, false);
  pdf::state::undo_or_redo(app, false);
  EXPECT_FALSE(app.document->edits.stamps.watermark) << "undo after the tick removes the part";
}

TEST(DialogResults, StampFileNameDropsOnlyExactEndings) {
  // Both ".pdf" and ".PDF" are dropped, one after the other if both are there, but mixed case such
  // as ".Pdf" is left as part of the name.
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.pdf"), "Brief");
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.PDF.pdf"), "Brief");
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.Pdf"), "Brief.Pdf");
}

TEST(DialogContents, PageSizeNames) {
  struct Case {
    // In points, 72 to the inch, while the names are in millimetres: 500 points are 500 × 25.4 /
    // 72 = 176.4, shown as 176.
    float w, h;
    const char* name;
  };
  // The last two cases stand on either side of the tolerance: 5.67 points, about 2 mm, too wide
  // still counts as A4, while 8.5 points, about 3 mm, gives the measured 213 × 297 mm.
  for (const Case& c :
       {Case{595, 842, "A4"}, Case{842, 595, "A4 landscape"}, Case{612, 792, "Letter"},
        Case{612, 1008, "Legal"}, Case{500, 500, "176 × 176 mm"}, Case{0, 0, "0 × 0 mm"},
        Case{595 + 5.67f, 842, "A4"}, Case{595 + 8.5f, 842, "213 × 297 mm"}}) {
    EXPECT_EQ(pdf::dialogs::page_size_name(c.w, c.h), c.name) << c.w << " x " << c.h;
  }
}

TEST(DialogContents, ThePictureSizeSliderShowsItsPercentage) {
  // The toolkit formats the slider's one value with it: a lone "%" would read an argument that
  // was never passed.
  char shown[64];
  // The toolkit reads the value through a pointer as the type it is told, so this has to be an int
  // to match ImGuiDataType_S32.
  const int percent = 40;
  ImGui::DataTypeFormatString(shown, sizeof shown, ImGuiDataType_S32, &percent,
                              pdf::dialogs::PICTURE_SIZE_FORMAT);
  EXPECT_STREQ(shown, "40% of the page");
}

TEST(DialogContents, PreviewsOfTheStampsAndLabels) {
  pdfedit::BatesNumbers bates;
  // With nothing set, numbering starts at 1 and is padded to six digits; the last number follows
  // from the page count.
  EXPECT_EQ(pdf::dialogs::bates_preview(bates, 12), "000001 to 000012");
  bates.prefix = "ABC-";
  bates.digits = 3;
  EXPECT_EQ(pdf::dialogs::bates_preview(bates, 12), "ABC-001 to ABC-012");
  pdfedit::HeaderFooter part;
  part.file = "Brief";
  EXPECT_EQ(pdf::dialogs::header_footer_preview(part, 12), "Page 1 reads: Brief · Page 1 of 12");
  // Clearing the texts leaves the file name set, so this shows that the preview depends on what
  // the texts ask for and not on there being a name.
  part.texts = {};
  EXPECT_EQ(pdf::dialogs::header_footer_preview(part, 12), "Page 1 reads: nothing yet");

  // Starts false, so the first preview has to set it to true itself, and the second has to turn it
  // back.
  bool valid = false;
  // A range runs until the page before the next row's first page: 1 to 4 gives i to iv, and 5 to
  // 12 is eight pages, numbered 1 to 8. The first row's empty start number counts as 1.
  const std::vector<LabelRow> rows{{"1", "", "", PageLabelStyle::LowerRoman},
                                   {"5", "", "1", PageLabelStyle::Decimal}};
  EXPECT_EQ(pdf::dialogs::label_preview(rows, 12, valid),
            (std::vector<std::string>{"Pages 1 to 4: i to iv", "Pages 5 to 12: 1 to 8"}));
  EXPECT_TRUE(valid);
  // The second row begins at page 13 of a 12-page document, which makes the whole set of rows
  // invalid.
  pdf::dialogs::label_preview(
      {{"1", "", "1", PageLabelStyle::Decimal}, {"13", "", "1", PageLabelStyle::Decimal}}, 12,
      valid);
  EXPECT_FALSE(valid);
}

TEST(DialogContents, CropNeedsAMarginAndAListThatParses) {
  pdfedit::CropSettings crop = pdf::state::default_crop_settings();
  EXPECT_TRUE(pdf::dialogs::crop_enabled(crop, 12));
  crop.scope = pdfedit::PageScope::ThesePages;
  // The margins are still the default ones, so only the list can turn the button off: it is empty,
  // runs backwards, or ends past page 12.
  for (const char* list : {"", "3 to 1", "5 to 99"}) {
    crop.pages = list;
    EXPECT_FALSE(pdf::dialogs::crop_enabled(crop, 12)) << list;
  }
  // Resets the scope and page list as well as the margins, so that the missing margin is the only
  // reason left for refusing.
  crop = {};
  EXPECT_FALSE(pdf::dialogs::crop_enabled(crop, 12));
  // 28.346457 points × 25.4 / 72 = 10 mm.
  EXPECT_FLOAT_EQ(pdf::dialogs::shown_millimetres(28.346457f), 10.0f);
}

// Each Escape goes to what stands in front: a list a dialog opened, else the front dialog
// alone, never the tool; with nothing open it is the view's again and ends the tool.
TEST(DialogHost, EachEscapeClosesOnlyWhatStandsInFront) {
  // Pairs the way a window is opened with the state that says it is open, so that the loop below
  // can treat flags and optionals alike.
  struct Window {
    std::function<void(App&)> open;
    std::function<bool(const App&)> is_open;
  };
  const Window page_labels{
      [](App& app) { pdf::state::open_page_labels_dialog(app); },
      [](const App& app) { return app.dialogs.page_labels_dialog.has_value(); }};
  const Window crop{
      [](App& app) { app.dialogs.crop_settings = pdf::state::default_crop_settings(); },
      [](const App& app) { return app.dialogs.crop_settings.has_value(); }};
  const Window accessibility{
      [](App& app) {
        pdf::state::AccessibilityReport report;
        // One passed check for each kind from 0 to 5, cast from the counter, so the report has
        // rows to draw.
        for (int k = 0; k < 6; ++k)
          report.checks.push_back({{},
                                   pdf::state::AccessibilityStatus::Passed,
                                   static_cast<pdf::state::AccessibilityCheckKind>(k)});
        app.dialogs.accessibility_report = report;
      },
      [](const App& app) { return app.dialogs.accessibility_report.has_value(); }};
  const Window shortcuts{[](App& app) { app.dialogs.shortcuts_window_open = true; },
                         [](const App& app) { return app.dialogs.shortcuts_window_open; }};
  const Window certify{[](App& app) { app.dialogs.certify.emplace(); },
                       [](const App& app) { return app.dialogs.certify.has_value(); }};
  const Window pad{[](App& app) { app.dialogs.open_pad = pdf::state::SignaturePad{}; },
                   [](const App& app) { return app.dialogs.open_pad.has_value(); }};
  const Window stamps{[](App& app) {
                        // The part has to be switched on, or the "Where" list that this case opens
                        // would not be drawn.
                        app.document->edits.stamps.page_numbers = pdfedit::PageNumbers{};
                        app.dialogs.number_and_watermark_open = true;
                      },
                      [](const App& app) { return app.dialogs.number_and_watermark_open; }};
  struct Case {
    const char* name;
    std::vector<Window> opened;  // one after the other: the last stands in front
    const char* list = nullptr;  // a list the front dialog has open
  };
  const std::vector<Case> cases = {
      {"crop over page labels", {page_labels, crop}},
      {"the keyboard shortcuts over the accessibility check", {accessibility, shortcuts}},
      {"the signature pad opened from the Certify window", {certify, pad}},
      // Hosted later in the frame than the window in front of it.
      {"the Certify window over the keyboard shortcuts", {shortcuts, certify}},
      {"a list open in Number and watermark", {stamps}, "Where"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ribbon_testing::RibbonFrame frame;
    // Hand, because an Escape that wrongly reached the view would change it to Select and be
    // noticed.
    frame.app.editing.tool = pdf::state::Tool::Hand;
    for (const Window& window : c.opened) {
      window.open(frame.app);
      // Each window is drawn before the next is opened, so the order of the vector becomes the
      // order in which they stand.
      frame.harness.run_frames(2);
    }
    auto escape = [&] {
      frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
      frame.harness.run_frames(1);
    };
    if (c.list) {
      ASSERT_TRUE(frame.harness.click_widget(c.list, ui::WidgetRole::combo_box));
      frame.harness.run_frames(2);
      // Makes sure the list is really open; otherwise the Escape below would go to the dialog and
      // the test would blame the wrong thing.
      ASSERT_FALSE(GImGui->OpenPopupStack.empty());
      escape();
      EXPECT_TRUE(GImGui->OpenPopupStack.empty()) << "the list closed";
      EXPECT_TRUE(c.opened.back().is_open(frame.app)) << "its dialog stays";
    }
    // The test compares before it counts down, so the body sees size - 1 down to 0 and the
    // unsigned counter is not used after wrapping. With two windows, the first Escape has closing
    // = 1: window 0 must still be open and window 1 closed.
    for (std::size_t closing = c.opened.size(); closing-- > 0;) {
      escape();
      for (std::size_t k = 0; k < c.opened.size(); ++k)
        EXPECT_EQ(c.opened[k].is_open(frame.app), k < closing) << "window " << k;
      EXPECT_EQ(frame.app.editing.tool, pdf::state::Tool::Hand);
    }
    EXPECT_TRUE(frame.app.document->undo.empty());
    // No dialog is left, so this Escape belongs to the view and ends the Hand tool.
    escape();
    EXPECT_EQ(frame.app.editing.tool, pdf::state::Tool::Select);
  }
}

// Each window names what it makes: the kind of certificate, signature or initials.
TEST(DialogHost, AWindowSaysWhatItIsFor) {
  auto pad = [](bool initials) {
    // The flag is captured by value, because the returned function is called long after pad() has
    // returned.
    return [initials](App& app) {
      app.dialogs.open_pad = pdf::state::SignaturePad{};
      // The sentences looked for belong to choosing a picture, so the pad has to be in its upload
      // mode to show them.
      app.dialogs.open_pad->mode = pdf::state::PadMode::Upload;
      app.dialogs.pad_makes_initials = initials;
    };
  };
  auto certificate = [](pdfedit::certificate::CertificateKind kind) {
    return [kind](App& app) {
      app.dialogs.certify.emplace();
      app.dialogs.certify->form.kind = kind;
    };
  };
  struct Case {
    std::function<void(App&)> open;
    const char* said;
    const char* not_said;
  };
  const std::vector<Case> cases = {
      {certificate(pdfedit::certificate::CertificateKind::Annexure), "Certify an annexure",
       "Certify an exhibit"},
      {certificate(pdfedit::certificate::CertificateKind::Exhibit), "Certify an exhibit",
       "Certify an annexure"},
      {certificate(pdfedit::certificate::CertificateKind::CertifiedCopy), "Certified copy",
       "Certify an annexure"},
      {pad(true), "Click here to choose a photo or scan of your initials",
       "Click here to choose a photo or scan of your signature"},
      {pad(false), "Click here to choose a photo or scan of your signature",
       "Click here to choose a photo or scan of your initials"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    ribbon_testing::RibbonFrame frame;
    c.open(frame.app);
    frame.harness.run_frames(3);
    // Both halves are needed: the right sentence is there, and the one for the other kind is not
    // shown beside it.
    EXPECT_NE(ui::find_widget(c.said, ui::WidgetRole::heading), nullptr);
    EXPECT_EQ(ui::find_widget(c.not_said, ui::WidgetRole::heading), nullptr);
  }
}

// A question asked in the window answers Enter with its primary button and Escape with its
// last, as the system's question boxes do.
TEST(DialogHost, AQuestionInTheWindowTakesEnterAsItsPrimaryButton) {
  struct Case {
    const char* what;
    ImGuiKey key;
    // The button's place in the question's list: 0 is "Redact", 2 is "Cancel". The middle button
    // has no key here.
    std::size_t answer;
  };
  const Case cases[] = {{"Enter", ImGuiKey_Enter, 0},
                        {"the keypad's Enter", ImGuiKey_KeyPadEnter, 0},
                        {"Escape", ImGuiKey_Escape, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ribbon_testing::RibbonFrame frame;
    // Empty until the callback runs, so a key that closed the question without answering it would
    // fail the comparison as well.
    std::optional<std::size_t> answered;
    frame.app.frame.window_question = pdf::state::WindowQuestion{
        "Redact for good?",
        "The words under the boxes are taken out of the file when you save it.",
        {"Redact", "Do not ask again", "Cancel"},
        [&](App&, std::size_t pressed) { answered = pressed; }};
    // The question has to be on screen before the key is pressed, since it is the drawn window
    // that takes the key.
    frame.harness.run_frames(2);
    frame.harness.press_key(ui::testing::key_code(c.key));
    frame.harness.run_frames(1);
    EXPECT_FALSE(frame.app.frame.window_question);
    EXPECT_EQ(answered, c.answer);
  }
}

// A picture watermark says why it has no picture only when there is a reason: a cancelled
// choice needs none, and a file dialog that could not be shown says so, not that a picture
// failed to open.
TEST(DialogHost, AWatermarkPictureSaysWhyThereIsNone) {
  const std::string no_dialog = "Files cannot be chosen: the file chooser is not installed.";
  const std::string not_a_picture = "That picture could not be opened. Choose a PNG, JPEG or WebP.";
  const base::testing::TempDir folder("corvel-not-a-picture");
  const std::filesystem::path text_file = folder.path() / "not-a-picture.png";
  // The temporary stream closes at the end of this statement, so the text is on disk before a case
  // reads it. The name ends in .png, which means the refusal must come from the contents.
  std::ofstream(text_file) << "not a picture";
  struct Case {
    const char* what;
    platform::testing::DialogAnswer answer;
    std::string said;  // empty: nothing
  };
  const std::vector<Case> cases = {
      {"cancelled", platform::testing::DialogAnswer::cancelled(), ""},
      {"no file dialog", platform::testing::DialogAnswer::unavailable(no_dialog), no_dialog},
      {"not a picture", platform::testing::DialogAnswer::path(text_file), not_a_picture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ribbon_testing::RibbonFrame frame;
    // A watermark without a picture, so that the Picture choice is drawn and can be clicked.
    frame.app.document->edits.stamps.watermark = pdfedit::Watermark{};
    frame.app.dialogs.number_and_watermark_open = true;
    frame.harness.run_frames(3);
    // Queued before the click, because the click is what asks for a file and takes this answer.
    frame.dialogs.queue(c.answer);
    ASSERT_TRUE(frame.harness.click_widget("Picture", ui::WidgetRole::toggle));
    frame.harness.run_frames(2);
    // Checks both sentences in every case: the expected one must be shown and the other must not.
    // After a cancelled choice, said is empty and matches neither, so both must be missing.
    for (const std::string& sentence : {no_dialog, not_a_picture})
      EXPECT_EQ(ui::find_widget(sentence, ui::WidgetRole::heading) != nullptr, sentence == c.said)
          << sentence;
    EXPECT_FALSE(frame.app.document->edits.stamps.watermark->picture);
    EXPECT_FALSE(frame.app.frame.notice) << "said once, in the window";
  }
}

// A window that fits itself to what it shows grows downward from where its top was, so that
// what it drew before stays under the pointer and the next click lands where the user aimed.
TEST(DialogHost, AWindowThatGrowsKeepsWhatItDrewInPlace) {
  struct Case {
    const char* name;
    std::function<void(App&)> open;
    const char* window;
    const char* change;  // clicked: the window grows
    const char* kept;    // drawn from the change on, and where it is to stay
  };
  const std::vector<Case> cases = {
      {"Number and watermark",
       [](App& app) {
         app.document->edits.stamps.page_numbers = pdfedit::PageNumbers{};
         app.dialogs.number_and_watermark_open = true;
       },
       "Number and watermark###dialog.tools", "Watermark", "Watermark"},
      // A selection no longer grows it (the selection's rows keep their room): the split panel
      // does.
      {"Manage pages",
       [](App& app) { app.dialogs.manage_pages = pdf::state::open_manage_pages(*app.document); },
       "Manage pages##manage-pages", "Split", "Every"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ribbon_testing::RibbonFrame frame;
    c.open(frame.app);
    frame.harness.run_frames(3);
    // The toolkit keeps a window's object from frame to frame, so this pointer later gives the new
    // size; the old top and height have to be copied now.
    const ImGuiWindow* window = ImGui::FindWindowByName(c.window);
    ASSERT_NE(window, nullptr);
    const float top = window->Pos.y;
    const float height = window->Size.y;
    ASSERT_TRUE(frame.harness.click_widget(c.change));
    // Measured only after the click, because the kept widget may not exist before it: "Every"
    // belongs to the split panel that the click opens.
    frame.harness.run_frames(1);
    const ui::WidgetRecord* kept = ui::find_widget(c.kept);
    ASSERT_NE(kept, nullptr);
    // A copy of the first position. The record is looked up again on each frame below, and
    // comparing it with itself would prove nothing.
    const ui::WidgetRect at = kept->rect;
    // Several frames, because a window that fits itself to its contents learns their size by
    // drawing them and may move or resize a frame later.
    for (int k = 0; k < 3; ++k) {
      frame.harness.run_frames(1);
      kept = ui::find_widget(c.kept);
      ASSERT_NE(kept, nullptr);
      EXPECT_FLOAT_EQ(kept->rect.top, at.top) << "frame " << k;
      EXPECT_FLOAT_EQ(kept->rect.left, at.left) << "frame " << k;
    }
    // Without real growth, the checks on the position would pass and mean nothing.
    EXPECT_GT(window->Size.y, height);
    EXPECT_FLOAT_EQ(window->Pos.y, top);
  }
}

// On a small screen a dialog taller than it stays inside the screen, draws nothing past its card,
// and scrolls to its last row.
TEST(DialogHost, ADialogTallerThanTheScreenScrollsInsideItsCard) {
  // A screen 700 high with all four parts switched on, which makes the contents taller than the
  // window is allowed to be.
  ribbon_testing::RibbonFrame frame(1024, 700);
  pdfedit::PageStampOptions& stamps = frame.app.document->edits.stamps;
  stamps.page_numbers = pdfedit::PageNumbers{};
  stamps.bates = pdfedit::BatesNumbers{};
  stamps.watermark = pdfedit::Watermark{};
  stamps.header_footer = pdfedit::HeaderFooter{};
  frame.app.dialogs.number_and_watermark_open = true;
  frame.harness.run_frames(4);
  ImGuiWindow* window = ImGui::FindWindowByName("Number and watermark###dialog.tools");
  ASSERT_NE(window, nullptr);
  const ImRect card = window->Rect();
  // Clear of the screen's edges, so that its own edge shows where it ends.
  EXPECT_GE(card.Min.y, 12);
  EXPECT_LE(card.Max.y, 700 - 12);
  // Where each command's shapes show, within its clip: none below the card.
  auto drawn_inside = [&] {
    const ImDrawList& list = *window->DrawList;
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      // Down is the larger y, so the lowest point is the greatest value, and the search starts
      // from the smallest float.
      float lowest = -FLT_MAX;
      // Each command owns a run of indices, and those indices count from its VtxOffset. Without
      // that offset, a later command in a large list would read another command's vertices.
      for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k)
        lowest = std::max(lowest, list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[k]].pos.y);
      // The clip is rounded to whole pixels.
      if (cmd.ElemCount > 0) {
        // Only what shows counts, so a vertex below the clip is taken at the clip's bottom edge:
        // one at 900 under a clip ending at 680 counts as 680.
        EXPECT_LE(std::min(lowest, cmd.ClipRect.w), card.Max.y + 1);
      }
    }
  };
  drawn_inside();
  // If everything fitted, there would be nothing to scroll, and the second half of the test would
  // repeat the first.
  ASSERT_GT(window->ScrollMax.y, 0) << "the parts do not fit";
  // This only sets the target; the window takes up the new position when it is next drawn, hence
  // the frames that follow.
  ImGui::SetScrollY(window, window->ScrollMax.y);
  frame.harness.run_frames(2);
  drawn_inside();
  const ui::WidgetRecord* done = ui::find_widget("Done", ui::WidgetRole::button);
  ASSERT_NE(done, nullptr);
  // Done is the last row, so finding it above the card's bottom edge shows that the scroll reaches
  // the end; the click then proves that it can be used there.
  EXPECT_LE(done->rect.bottom, card.Max.y);
  ASSERT_TRUE(frame.harness.click_widget("Done"));
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.app.dialogs.number_and_watermark_open);
}

TEST(DialogHost, PropertiesAreCentredAndFixedWide) {
  ribbon_testing::RibbonFrame frame;
  pdf::state::open_properties_dialog(frame.app);
  frame.harness.run_frames(3);
  const ui::WidgetRecord* heading = ui::find_widget("Document properties", ui::WidgetRole::heading);
  ASSERT_NE(heading, nullptr);
  ImGuiWindow* window = ImGui::FindWindowByName("Document properties###dialog.properties");
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->Size.x, 420);
  // The default frame is 2400 by 900, so the middle should be at 1200 and 450; one pixel is
  // allowed for rounding.
  EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 2400 / 2, 1);
  EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 900 / 2, 1);
  // Pressed with nothing edited: the dialog closes and one step is recorded, the same rule as when
  // the answer is applied directly.
  ASSERT_TRUE(frame.harness.click_widget("Apply"));
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.app.dialogs.properties_dialog);
  EXPECT_EQ(frame.app.document->undo.size(), 1u);
}

}  // namespace

namespace {

TEST(DialogHost, EveryPageChoiceOfTheCropWindowLiesInsideIt) {
  ribbon_testing::RibbonFrame frame;
  frame.app.dialogs.crop_settings = pdf::state::default_crop_settings();
  frame.harness.run_frames(3);
  ImGuiWindow* window = ImGui::FindWindowByName("Crop pages###dialog.crop");
  ASSERT_NE(window, nullptr);
  for (const char* choice : {"Every page", "Odd pages", "Even pages", "These pages"}) {
    const ui::WidgetRecord* radio = ui::find_widget(choice, ui::WidgetRole::toggle);
    ASSERT_NE(radio, nullptr) << choice;
    // Compares right edges, since a row of choices that is too long runs out on that side; the
    // window's edge is its left position plus its width.
    EXPECT_LE(radio->rect.right, window->Pos.x + window->Size.x) << choice;
  }
}

}  // namespace
