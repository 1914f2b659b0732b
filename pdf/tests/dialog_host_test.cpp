// The document dialogs: what their answers record, and how the frame hosts them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui_internal.h>
#include "pdf/dialogs/crop_window.hpp"
#include "pdf/dialogs/page_labels_window.hpp"
#include "pdf/dialogs/properties_window.hpp"
#include "pdf/dialogs/tools_panel.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"

namespace {

using pdf::state::App;
using pdf::state::DialogResult;
using pdf::state::LabelRow;
using pdfedit::PageLabelStyle;

App app_with_document() {
  App app;
  app.document = frame_testing::test_document();
  return app;
}

const DialogResult kApply{false, 0};
const DialogResult kCancel{false, 1};
const DialogResult kEscape{true, std::nullopt};
const DialogResult kNothing{};

TEST(DialogResults, EachDialogRecordsOnceAndOnlyOnItsMainButton) {
  struct Case {
    const char* name;
    std::function<void(App&)> open;
    std::function<void(App&, const DialogResult&)> answer;
    std::function<bool(const App&)> is_open;
  };
  const pdfedit::DocInfo info{"Lease", "", "", "", "en-AU"};
  pdfedit::CropSettings crop = pdf::state::default_crop_settings();
  const std::vector<LabelRow> rows{{"1", "", "1", PageLabelStyle::LowerRoman}};
  const std::vector<Case> cases = {
      {"properties", [](App& app) { pdf::state::open_properties_dialog(app); },
       [&](App& app, const DialogResult& r) { pdf::state::apply_properties_result(app, info, r); },
       [](const App& app) { return app.properties_dialog.has_value(); }},
      {"crop", [&](App& app) { app.crop_settings = crop; },
       [&](App& app, const DialogResult& r) { pdf::state::apply_crop_result(app, crop, r); },
       [](const App& app) { return app.crop_settings.has_value(); }},
      {"page labels", [](App& app) { pdf::state::open_page_labels_dialog(app); },
       [&](App& app, const DialogResult& r) { pdf::state::apply_page_labels_result(app, rows, r); },
       [](const App& app) { return app.page_labels_dialog.has_value(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app = app_with_document();
    const pdfedit::DocumentEdits before = app.document->edits;
    for (const DialogResult& r : {kNothing, kCancel, kEscape}) {
      c.open(app);
      c.answer(app, r);
      EXPECT_EQ(c.is_open(app), r == kNothing);
      EXPECT_EQ(app.document->edits, before);
      EXPECT_TRUE(app.document->undo.empty());
    }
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
  const pdfedit::DocInfo read = *app.properties_dialog;
  pdf::state::apply_properties_result(app, read, kApply);
  ASSERT_TRUE(app.document->edits.info);
  EXPECT_EQ(*app.document->edits.info, read);
  pdf::state::open_properties_dialog(app);
  pdf::state::apply_properties_result(app, read, kApply);
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST(DialogResults, CropSaysWhenThePagesAreCroppedWithoutANotice) {
  App app = app_with_document();
  pdf::state::apply_crop_result(app, pdf::state::default_crop_settings(), kApply);
  EXPECT_EQ(app.status_text, "The pages are cropped when you save.");
  EXPECT_FALSE(app.notice);
}

TEST(DialogResults, NoLabelRowsStoreAnEmptyListThatRemovesTheFilesLabels) {
  App app = app_with_document();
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
  for (const Case& c :
       {Case{true, kNothing, true}, Case{false, kEscape, true}, Case{false, kNothing, false}}) {
    App app;
    app.name_dialog_open = true;
    app.settings.name = "Jo Bloggs";
    int saved = 0;
    pdf::state::apply_name_result(app, c.done, c.result, [&](const pdf::shell::Settings& s) {
      EXPECT_EQ(s.name, "Jo Bloggs");
      ++saved;
      return base::Status(base::Failure{"no folder"});
    });
    EXPECT_EQ(saved, c.saves ? 1 : 0);
    EXPECT_EQ(app.name_dialog_open, !c.saves);
    EXPECT_EQ(app.notice.has_value(), c.saves);
  }
}

TEST(DialogResults, ADragOfOneWidgetIsOneUndoStep) {
  App app = app_with_document();
  pdfedit::PageStampOptions stamps;
  stamps.watermark = pdfedit::Watermark{};
  pdf::state::apply_stamp_options(app, stamps, 0);  // the tick: a click, no running gesture
  for (int frame = 0; frame < 30; ++frame) {
    stamps.watermark->opacity = 0.2f + 0.01f * static_cast<float>(frame);
    pdf::state::apply_stamp_options(app, stamps, 42);
  }
  EXPECT_EQ(app.document->undo.size(), 2u);
  EXPECT_EQ(app.document->edits.stamps, stamps);
  // Another widget, or the same one after an undo, starts a new step.
  stamps.watermark->text = "COPY";
  pdf::state::apply_stamp_options(app, stamps, 7);
  EXPECT_EQ(app.document->undo.size(), 3u);
  pdf::state::undo_or_redo(app, false);
  pdf::state::undo_or_redo(app, false);
  pdf::state::undo_or_redo(app, false);
  EXPECT_FALSE(app.document->edits.stamps.watermark) << "undo after the tick removes the part";
}

TEST(DialogResults, StampFileNameDropsOnlyExactEndings) {
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.pdf"), "Brief");
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.PDF.pdf"), "Brief");
  EXPECT_EQ(pdf::state::stamp_file_name("Brief.Pdf"), "Brief.Pdf");
}

TEST(DialogContents, PageSizeNames) {
  struct Case {
    float w, h;
    const char* name;
  };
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
  const int percent = 40;
  ImGui::DataTypeFormatString(shown, sizeof shown, ImGuiDataType_S32, &percent,
                              pdf::dialogs::PICTURE_SIZE_FORMAT);
  EXPECT_STREQ(shown, "40% of the page");
}

TEST(DialogContents, PreviewsOfTheStampsAndLabels) {
  pdfedit::BatesNumbers bates;
  EXPECT_EQ(pdf::dialogs::bates_preview(bates, 12), "000001 to 000012");
  bates.prefix = "ABC-";
  bates.digits = 3;
  EXPECT_EQ(pdf::dialogs::bates_preview(bates, 12), "ABC-001 to ABC-012");
  pdfedit::HeaderFooter part;
  part.file = "Brief";
  EXPECT_EQ(pdf::dialogs::header_footer_preview(part, 12), "Page 1 reads: Brief · Page 1 of 12");
  part.texts = {};
  EXPECT_EQ(pdf::dialogs::header_footer_preview(part, 12), "Page 1 reads: nothing yet");

  bool valid = false;
  const std::vector<LabelRow> rows{{"1", "", "", PageLabelStyle::LowerRoman},
                                   {"5", "", "1", PageLabelStyle::Decimal}};
  EXPECT_EQ(pdf::dialogs::label_preview(rows, 12, valid),
            (std::vector<std::string>{"Pages 1 to 4: i to iv", "Pages 5 to 12: 1 to 8"}));
  EXPECT_TRUE(valid);
  pdf::dialogs::label_preview(
      {{"1", "", "1", PageLabelStyle::Decimal}, {"13", "", "1", PageLabelStyle::Decimal}}, 12,
      valid);
  EXPECT_FALSE(valid);
}

TEST(DialogContents, CropNeedsAMarginAndAListThatParses) {
  pdfedit::CropSettings crop = pdf::state::default_crop_settings();
  EXPECT_TRUE(pdf::dialogs::crop_enabled(crop, 12));
  crop.scope = pdfedit::PageScope::ThesePages;
  for (const char* list : {"", "3 to 1", "5 to 99"}) {
    crop.pages = list;
    EXPECT_FALSE(pdf::dialogs::crop_enabled(crop, 12)) << list;
  }
  crop = {};
  EXPECT_FALSE(pdf::dialogs::crop_enabled(crop, 12));
  EXPECT_FLOAT_EQ(pdf::dialogs::shown_millimetres(28.346457f), 10.0f);
}

TEST(DialogHost, OneEscapeClosesOnlyTheDialogInFront) {
  ribbon_testing::RibbonFrame frame;
  pdf::state::open_page_labels_dialog(frame.app);
  frame.harness.run_frames(2);
  frame.app.crop_settings = pdf::state::default_crop_settings();  // hosted after, in front
  frame.harness.run_frames(2);
  EXPECT_NE(ui::find_widget("Crop pages", ui::WidgetRole::heading), nullptr);
  frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  EXPECT_FALSE(frame.app.crop_settings);
  EXPECT_TRUE(frame.app.page_labels_dialog);
  frame.harness.run_frames(1);
  frame.harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  EXPECT_FALSE(frame.app.page_labels_dialog);
  EXPECT_TRUE(frame.app.document->undo.empty());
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
  EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 2400 / 2, 1);
  EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 900 / 2, 1);
  ASSERT_TRUE(frame.harness.click_widget("Apply"));
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.app.properties_dialog);
  EXPECT_EQ(frame.app.document->undo.size(), 1u);
}

}  // namespace

namespace {

TEST(DialogHost, EveryPageChoiceOfTheCropWindowLiesInsideIt) {
  ribbon_testing::RibbonFrame frame;
  frame.app.crop_settings = pdf::state::default_crop_settings();
  frame.harness.run_frames(3);
  ImGuiWindow* window = ImGui::FindWindowByName("Crop pages###dialog.crop");
  ASSERT_NE(window, nullptr);
  for (const char* choice : {"Every page", "Odd pages", "Even pages", "These pages"}) {
    const ui::WidgetRecord* radio = ui::find_widget(choice, ui::WidgetRole::toggle);
    ASSERT_NE(radio, nullptr) << choice;
    EXPECT_LE(radio->rect.right, window->Pos.x + window->Size.x) << choice;
  }
}

}  // namespace
