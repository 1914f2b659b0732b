// Every dialog in the whole frame at the smallest size the window can be made, set in the
// program's own fonts: each row fits its dialog, and each list a dialog opens stands in front
// of it and takes its click.

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "pdf/shell/look.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "pdf/state/accessibility.hpp"
#include "pdf/state/dialog_results.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "ui/type_sizes.hpp"
#include "ui/widget_paint.hpp"

namespace {

using pdf::state::App;

// The whole frame over a two-page document in a window of the smallest size, in the fonts and
// look the program sets up.
struct SmallestWindow {
  // The initialiser passes definitions and fonts, and the frame callback uses app, window and
  // hooks, so these members must be built before the harness. The look is applied in the body
  // because ImGui::GetStyle needs a current context.
  SmallestWindow()
      : harness([this] { pdf::frame::update(app, window, hooks); }, options(definitions, fonts)) {
    pdf::shell::apply_look(ImGui::GetStyle());
    hooks.dialogs = &dialogs;
    hooks.window = &window_state;
    app.jobs.update.emplace();  // no update check in tests
    app.document = frame_testing::test_document();
    harness.run_frames(2);
  }
  ~SmallestWindow() {
    // The sized faces and the strong font point into the harness's font atlas but are set outside
    // this object. The destructor body runs before the members are destroyed, so the pointers are
    // cleared while the atlas still exists.
    ui::set_sized_faces({});
    ui::set_strong_font(nullptr);
  }

  // Works out the window size at once but leaves the fonts to a callback, which fills the caller's
  // fonts when the harness hands over its atlas. The callback holds both arguments by reference,
  // so they must outlive that call.
  static ui::testing::HarnessOptions options(const pdf::shell::FontDefinitions& definitions,
                                             pdf::shell::UiFonts& fonts) {
    const pdf::shell::WindowOptions window;
    ui::testing::HarnessOptions o;
    o.display_size = {static_cast<float>(window.min_width), static_cast<float>(window.min_height)};
    o.add_fonts = [&](ImFontAtlas& atlas) {
      // The builder has to be chosen before the atlas is built, or the glyphs are rasterised by
      // ImGui's default builder and their widths may differ from the program's.
      atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
      fonts = pdf::shell::add_ui_fonts(definitions, atlas, ui::DEFAULT_TYPE_SIZE);
      ui::set_sized_faces(pdf::shell::add_sized_ui_fonts(definitions, fonts, atlas, ui::TYPE_SIZES,
                                                         ui::DEFAULT_TYPE_SIZE));
      // A missing bold family is passed on as null rather than dereferencing the end iterator.
      const auto bold = fonts.families.find("pdf-b");
      ui::set_strong_font(bold == fonts.families.end() ? nullptr : bold->second);
    };
    return o;
  }

  static pdf::shell::FontDefinitions program_fonts() {
    pdf::shell::FontDefinitions definitions = pdf::shell::load_ui_fonts();
    pdf::shell::add_liberation_families(definitions);
    return definitions;
  }

  // The dialog drawn in front in the last frame.
  static ImGuiWindow* front_dialog() {
    // ImGui keeps its windows in drawing order from back to front, so the last match is the one in
    // front. Active drops windows not submitted in the latest frame, and the root test drops child
    // windows, whose names contain their parent's.
    ImGuiWindow* front = nullptr;
    for (ImGuiWindow* w : GImGui->Windows) {
      if (w->Active && w->RootWindow == w &&
          std::string_view(w->Name).find("###dialog.") != std::string_view::npos)
        front = w;
    }
    return front;
  }

  void press_escape() {
    harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
    harness.run_frames(1);
  }

  // The order of these members matters: the harness comes last because its options and its frame
  // callback refer to the ones above. Being last it is also destroyed first, while those are still
  // alive.
  const pdf::shell::FontDefinitions definitions = program_fonts();
  pdf::shell::UiFonts fonts;
  App app;
  frame_testing::TestWindow window;
  pdf::state::WindowState window_state;
  platform::testing::ScriptedDialogs dialogs;
  pdf::frame::FrameHooks hooks;
  ui::testing::FrameHarness harness;
};

// Every part of the stamps on, the ones with a page list showing it.
pdfedit::PageStampOptions every_stamp(bool picture) {
  // The stamps are engaged with default values, enough to make their rows appear. The scopes are
  // set to ThesePages because that choice brings out the page list, which makes the dialog fuller.
  pdfedit::PageStampOptions stamps;
  stamps.page_numbers = pdfedit::PageNumbers{};
  stamps.bates = pdfedit::BatesNumbers{};
  stamps.watermark = pdfedit::Watermark{};
  // The image is empty; whether the optional is engaged is the one difference between the two
  // stamp cases.
  if (picture) stamps.watermark->picture = pdfedit::ImageData{};
  stamps.header_footer = pdfedit::HeaderFooter{};
  stamps.header_footer->scope = pdfedit::PageScope::ThesePages;
  stamps.background = pdfedit::PageBackground{};
  stamps.background->scope = pdfedit::PageScope::ThesePages;
  return stamps;
}

// Kinds are cast from the numbers 0 to 5, so this leans on the enum's numeric values. A kind added
// beyond 5 is left out until the loop's limit is raised.
pdf::state::AccessibilityReport failing_report() {
  pdf::state::AccessibilityReport report;
  for (int k = 0; k < 6; ++k)
    report.checks.push_back({{1, 2},
                             pdf::state::AccessibilityStatus::Failed,
                             static_cast<pdf::state::AccessibilityCheckKind>(k)});
  return report;
}

// One way to open a dialog. The callback just changes the state; the dialog itself appears in the
// frames run afterwards.
struct DialogCase {
  const char* name;
  std::function<void(App&)> open;
};

// The list is built once and its callbacks capture nothing. The layout test runs them in turn on
// the same App, so a case meets what earlier ones left: the signature case stands before the
// initials case, which sets pad_makes_initials.
const std::vector<DialogCase>& every_dialog() {
  static const std::vector<DialogCase> cases = {
      {"Number and watermark, words",
       [](App& app) {
         app.document->edits.stamps = every_stamp(false);
         app.dialogs.number_and_watermark_open = true;
       }},
      {"Number and watermark, picture",
       [](App& app) {
         app.document->edits.stamps = every_stamp(true);
         app.dialogs.number_and_watermark_open = true;
       }},
      {"Document properties", [](App& app) { pdf::state::open_properties_dialog(app); }},
      {"Page labels", [](App& app) { pdf::state::open_page_labels_dialog(app); }},
      {"Crop pages",
       [](App& app) {
         app.dialogs.crop_settings = pdf::state::default_crop_settings();
         app.dialogs.crop_settings->scope = pdfedit::PageScope::ThesePages;
       }},
      {"Add a link",
       [](App& app) {
         // Takes the document's first mark, so the test document must hold at least one. The long
         // address tries whether the field keeps its width instead of pushing the dialog wider.
         pdf::state::LinkEditor editor;
         editor.mark = app.document->marks.front();
         editor.address = "https://example.com/a/rather/long/address/that/goes/on";
         editor.show_errors = true;
         app.dialogs.link_editor = editor;
       }},
      {"Redact pages", [](App& app) { app.dialogs.redact_pages = "1 to 99"; }},
      {"Redact a list",
       [](App& app) {
         app.dialogs.redact_list =
             pdf::state::RedactListWindow{"invoice\nphone number\nsecret", {}, 0, {"phone number"}};
       }},
      {"Certify an annexure", [](App& app) { app.dialogs.certify.emplace(); }},
      {"Certified copy",
       [](App& app) {
         app.dialogs.certify.emplace();
         app.dialogs.certify->form.kind = pdf::state::CertificateKind::CertifiedCopy;
       }},
      {"Your signature", [](App& app) { app.dialogs.open_pad = pdf::state::SignaturePad{}; }},
      {"Your initials",
       [](App& app) {
         app.dialogs.open_pad = pdf::state::SignaturePad{};
         app.dialogs.pad_makes_initials = true;
       }},
      {"Comment",
       [](App& app) {
         // The dialog opens on a mark's id, so a comment is added first and the id it was given is
         // used. The result is dereferenced unchecked, so adding must succeed on page key 1.
         app.per_document.editing_mark = *pdf::state::add_mark(
             *app.document, 1, 50, 60,
             pdfedit::Comment{"Check the figures",
                              "Jo Bloggs",
                              std::nullopt,
                              {{{"r1", "A reply that runs on for a while", "Sam", "D:2026"}}}});
       }},
      {"Your name", [](App& app) { app.dialogs.name_dialog_open = true; }},
      {"Keyboard shortcuts", [](App& app) { app.dialogs.shortcuts_window_open = true; }},
      {"Read the words on this page", [](App& app) { app.dialogs.read_words_page = 0; }},
      {"Accessibility check",
       [](App& app) { app.dialogs.accessibility_report = failing_report(); }},
      {"A question asked in the window",
       [](App& app) {
         app.frame.window_question = pdf::state::WindowQuestion{
             "Redact for good?",
             "The words under the boxes are taken out of the file when you save it.",
             {"Redact", "Do not ask again", "Cancel"},
             [](App&, std::size_t) {}};
       }},
  };
  return cases;
}

TEST(DialogLayout, EveryDialogLaysItsRowsOutWithinItsWidthInTheSmallestWindow) {
  SmallestWindow f;
  const float display = f.harness.io().DisplaySize.x;
  for (const DialogCase& c : every_dialog()) {
    SCOPED_TRACE(c.name);
    c.open(f.app);
    // Several frames are run because ImGui sizes a window from the contents measured in an earlier
    // frame; the first one does not show the settled layout.
    f.harness.run_frames(4);
    ImGuiWindow* dialog = SmallestWindow::front_dialog();
    // An assertion rather than an expectation: the lines below read through the pointer, and the
    // later cases share this frame.
    ASSERT_NE(dialog, nullptr);
    EXPECT_GE(dialog->Pos.x, 0);
    EXPECT_LE(dialog->Pos.x + dialog->Size.x, display);
    // Nothing laid out in it ends past its right edge (a text field's own lines scroll).
    EXPECT_LE(dialog->DC.CursorMaxPos.x, dialog->InnerClipRect.Max.x + 0.5f);
    // Closed, it leaves no dialog behind for the next case.
    for (int press = 0; press < 3 && SmallestWindow::front_dialog(); ++press) f.press_escape();
    // The extra frame lets a dialog closed by the last Escape drop out of the active windows
    // before the check. Up to three presses are allowed, since one may be spent on something
    // inside the dialog, such as a focused field.
    f.harness.run_frames(1);
    ASSERT_EQ(SmallestWindow::front_dialog(), nullptr);
    // The comment case sets this id. Clearing it after each case keeps the comment from staying in
    // editing when the next dialog opens.
    f.app.per_document.editing_mark.reset();
  }
}

// Clicks the centre of a widget recorded in the last frame: the `nth` of its label and role.
bool click_recorded(ui::testing::FrameHarness& harness, std::string_view label, ui::WidgetRole role,
                    int nth = 0) {
  for (const ui::WidgetRecord& w : ui::recorded_widgets()) {
    // The count goes down only on a widget whose label and role both match, because the tests
    // before it cut the expression short. With nth 1, the first match is passed over (1 > 0) and
    // the second is clicked (0 > 0 is false).
    if (w.label != label || w.role != role || nth-- > 0) continue;
    // The frame run here records the widgets anew, so the function must return at once and not go
    // on with the loop or with w.
    harness.click_at({w.rect.centre_x(), w.rect.centre_y()});
    harness.run_frames(1);
    return true;
  }
  return false;
}

// The window of the innermost open pop-up, if it lies in front of the dialog.
ImGuiWindow* popup_in_front_of(const ImGuiWindow* dialog) {
  if (GImGui->OpenPopupStack.empty()) return nullptr;
  ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
  // ImGui can list a pop-up as open before its window has been made, so a null window means that
  // nothing is drawn yet.
  if (!popup || !popup->Active) return nullptr;
  const ImVector<ImGuiWindow*>& windows = GImGui->Windows;
  // Both searches give addresses within the one back-to-front array, so the higher address is the
  // window in front. A dialog that is not found gives the end of the array, which no pop-up can
  // pass, and the result is null.
  const auto* at_popup = windows.find(popup);
  const auto* at_dialog = windows.find(const_cast<ImGuiWindow*>(dialog));
  return at_popup > at_dialog ? popup : nullptr;
}

TEST(DialogLists, EachListInADialogOpensInFrontAndTakesItsClick) {
  struct Case {
    const char* name;
    std::function<void(App&)> open;
    const char* list;  // the combo box's recorded label
    int nth;           // which of the dialog's lists of that label
    const char* option;
    std::function<bool(const App&)> picked;
  };
  auto stamps = [](const App& app) -> const pdfedit::PageStampOptions& {
    return app.document->edits.stamps;
  };
  // Turns on both kinds of number so that the dialog holds two lists labelled Where; nth 0 is then
  // the page numbers' and nth 1 the Bates numbers'.
  const auto numbers_and_bates = [](App& app) {
    app.document->edits.stamps.page_numbers = pdfedit::PageNumbers{};
    app.document->edits.stamps.bates = pdfedit::BatesNumbers{};
    app.dialogs.number_and_watermark_open = true;
  };
  const Case cases[] = {
      {"where the page numbers go", numbers_and_bates, "Where", 0, "Top right",
       [&](const App& app) {
         return stamps(app).page_numbers->position == pdfedit::StampPosition::TopRight;
       }},
      {"where the Bates numbers go", numbers_and_bates, "Where", 1, "Top left",
       [&](const App& app) {
         return stamps(app).bates->position == pdfedit::StampPosition::TopLeft;
       }},
      {"what the certificate refers to", [](App& app) { app.dialogs.certify.emplace(); },
       "Referred to in the", 0, "statutory declaration",
       [](const App& app) {
         return app.dialogs.certify->form.referred_to == "statutory declaration";
       }},
      {"a comment's status",
       [](App& app) {
         app.per_document.editing_mark =
             *pdf::state::add_mark(*app.document, 1, 50, 60, pdfedit::Comment{"Check", {}, {}, {}});
       },
       "comment-status", 0, "Accepted",
       [](const App& app) {
         // The first comment found decides, so the frame's own document must hold none ahead of
         // the one this case adds.
         for (const pdfedit::Mark& mark : app.document->marks) {
           if (const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind))
             return comment->thread.status == pdfedit::ReviewState::Accepted;
         }
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new frame for each case, so that neither an open list nor a changed stamp carries over to
    // the next.
    ribbon_testing::RibbonFrame frame;
    c.open(frame.app);
    frame.harness.run_frames(3);
    ImGuiWindow* dialog = SmallestWindow::front_dialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(click_recorded(frame.harness, c.list, ui::WidgetRole::combo_box, c.nth));
    frame.harness.run_frames(2);  // a list measures itself before it shows
    EXPECT_NE(popup_in_front_of(dialog), nullptr) << "the list lies behind its dialog";
    ASSERT_TRUE(click_recorded(frame.harness, c.option, ui::WidgetRole::option));
    frame.harness.run_frames(1);
    EXPECT_TRUE(c.picked(frame.app));
    // Picking an option must also close the list; one left on the stack would go on taking the
    // clicks meant for the dialog.
    EXPECT_TRUE(GImGui->OpenPopupStack.empty());
  }
}

TEST(DialogLists, TheOtherColourOpensItsPickerInFrontAndTakesItsClick) {
  ribbon_testing::RibbonFrame frame;
  // The background has to be engaged before the dialog opens, both for its colour row to show and
  // for the colour to be read below.
  frame.app.document->edits.stamps.background = pdfedit::PageBackground{};
  frame.app.dialogs.number_and_watermark_open = true;
  frame.harness.run_frames(3);
  ImGuiWindow* dialog = SmallestWindow::front_dialog();
  ASSERT_NE(dialog, nullptr);
  // Held by value, because the click on the picker changes the colour in place.
  const pdfedit::Color before = frame.app.document->edits.stamps.background->colour;
  ASSERT_TRUE(click_recorded(frame.harness, "Another colour", ui::WidgetRole::button));
  frame.harness.run_frames(2);
  ImGuiWindow* picker = popup_in_front_of(dialog);
  ASSERT_NE(picker, nullptr) << "the picker lies behind its dialog";
  // Down the left of the picker's square: a darker shade of the same hue.
  frame.harness.click_at({picker->Pos.x + 20, picker->Pos.y + picker->Size.y * 0.7f});
  frame.harness.run_frames(1);
  EXPECT_NE(frame.app.document->edits.stamps.background->colour, before);
}

}  // namespace
