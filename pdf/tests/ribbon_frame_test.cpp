/*
 * These tests draw the ribbon in a test frame and check its tabs, buttons, dividers, tips,
 * folding, undo buttons and save status. Each test builds its own RibbonFrame, then clicks widgets
 * or changes the app state directly. Widgets show the state as it was when they were drawn, so a
 * direct change needs another frame before its effect is looked up. Layout is checked from the
 * recorded widget rectangles, and the dividers also from the vertices ImGui produced. The save
 * tests go through a worker, whose answer has to be taken before the status settles.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/held_workers.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/files.hpp"
#include "platform/tests/helpers.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {
namespace {

using ribbon_testing::RibbonFrame;
using state::RibbonTab;

// The labels of this frame's widgets of a role, in drawing order, among `wanted`.
std::vector<std::string> drawn(ui::WidgetRole role, const std::vector<std::string>& wanted = {}) {
  std::vector<std::string> labels;
  for (const ui::WidgetRecord& r : ui::recorded_widgets()) {
    if (r.role != role) continue;
    // An empty list lets all labels of the role through. Otherwise labels outside the list are
    // dropped, so comparing the result with the list tests presence and order but does not report
    // extra widgets.
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), r.label) == wanted.end())
      continue;
    labels.push_back(r.label);
  }
  return labels;
}

TEST(RibbonFrame, starts_on_home_with_the_five_tabs_in_order) {
  RibbonFrame frame;
  EXPECT_EQ(drawn(ui::WidgetRole::tab),
            (std::vector<std::string>{"File", "Home", "Insert", "Mark up", "Pages"}));
  EXPECT_TRUE(frame.widget("Home").selected);
  EXPECT_FALSE(frame.widget("File").selected);
  // Tabs are sized to their labels, so the longer label must give the wider tab.
  EXPECT_GT(frame.widget("Mark up").rect.width(), frame.widget("File").rect.width());
}

TEST(RibbonFrame, every_tab_lists_its_buttons_in_order_with_a_divider_after_each_group) {
  struct Case {
    RibbonTab tab;
    std::vector<std::string> buttons;
    std::vector<std::string> groups;
  };
  const std::vector<Case> cases = {
      {RibbonTab::Home,
       {"Select", "Hand", "Fill form", "Find", "Clear form", "Zoom out", "Zoom in", "Fit width",
        "Fit page", "Side panel", "Turn left", "Turn right", "Links", "Two pages", "Cover page",
        "Read mode", "Full screen"},
       {"Tools", "Editing", "Zoom", "Show"}},
      {RibbonTab::Insert,
       {"Text box", "Tick box", "Signature", "Stamp", "Link", "Image", "Annexure certificate",
        "Certified copy"},
       {"Add text", "Sign and stamp", "Links", "Pictures", "Certify"}},
      {RibbonTab::MarkUp,
       {"Highlight", "Strikethrough", "Underline", "Draw", "Shapes", "Comment", "Redact",
        "Redact pages", "Redact a list"},
       {"Mark text", "Draw", "Comments", "Redact"}},
      {RibbonTab::Pages,
       {"Crop pages", "Manage pages", "Number and watermark"},
       {"Pages", "Every page"}},
      {RibbonTab::File,
       {"Open", "New window", "Save a copy", "Save to files", "Email it", "Open in Word",
        "Save as Word", "Document properties", "Export comments", "Export as FDF",
        "Import comments", "Accessibility check", "Page labels", "Discard", "Close",
        "Keyboard shortcuts"},
       {"File", "Settings"}},
  };
  RibbonFrame frame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups.front());
    frame.show(c.tab);
    // Buttons are filtered by the expected names, while the dividers below are compared
    // unfiltered, so an extra group would fail the test.
    EXPECT_EQ(drawn(ui::WidgetRole::button, c.buttons), c.buttons);
    EXPECT_EQ(drawn(ui::WidgetRole::divider), c.groups);
    // The last divider stands right of every button of the tab.
    const ui::WidgetRecord& last_divider =
        *ui::find_widget(c.groups.back(), ui::WidgetRole::divider);
    for (const std::string& button : c.buttons) {
      EXPECT_LT(frame.widget(button).rect.right, last_divider.rect.left) << button;
    }
  }
}

// Where the toolkit lays a 1-unit line drawn in this colour about `x`: the middle of its
// vertices left and right, between `top` and `bottom`.
std::optional<float> line_centre(const ImDrawData& data, float x, float top, float bottom,
                                 ImU32 colour) {
  // The limits start crossed over. If no vertex matches they stay that way, and the function
  // returns nothing instead of a false centre.
  float low = FLT_MAX, high = -FLT_MAX;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    for (const ImDrawVert& v : data.CmdLists[l]->VtxBuffer) {
      // Alpha is left out of the comparison because ImGui's smoothed edges use the line's colour
      // with zero alpha, and those vertices must count too.
      if ((v.col & ~IM_COL32_A_MASK) != (colour & ~IM_COL32_A_MASK)) continue;
      // The range is lopsided about x but even about x + 0.5, the expected centre: for x = 100 it
      // runs from 97 to 104, whose middle is 100.5.
      if (v.pos.x < x - 3 || v.pos.x > x + 4 || v.pos.y < top || v.pos.y > bottom) continue;
      low = std::min(low, v.pos.x);
      high = std::max(high, v.pos.x);
    }
  }
  if (low > high) return std::nullopt;
  // Smoothing spreads evenly to both sides, so the middle of the extremes is the line's centre.
  // Vertices at 99.5 and 101.5, for example, give 100.5.
  return (low + high) / 2;
}

TEST(RibbonFrame, every_divider_fills_one_whole_column_of_pixels) {
  RibbonFrame frame;
  for (const RibbonTab tab :
       {RibbonTab::Home, RibbonTab::Insert, RibbonTab::MarkUp, RibbonTab::Pages, RibbonTab::File}) {
    frame.show(tab);
    for (const ui::WidgetRecord& r : ui::recorded_widgets()) {
      if (r.role != ui::WidgetRole::divider) continue;
      SCOPED_TRACE(r.label);
      EXPECT_EQ(r.rect.left, std::round(r.rect.left)) << "on a pixel edge";
      // No frame runs inside this loop, so the draw data and the recorded rectangles describe the
      // same frame.
      const std::optional<float> centre =
          line_centre(*frame.harness.draw_data(), r.rect.left, r.rect.top, r.rect.bottom,
                      ui::hex_colour(ui::palette::slate_200));
      ASSERT_TRUE(centre);
      // A line one unit wide centred on left + 0.5 covers exactly the column from left to left +
      // 1. Centred on a whole number, it would be smeared over two columns at half strength.
      EXPECT_FLOAT_EQ(*centre, r.rect.left + 0.5f) << "across the middle of its pixels";
    }
  }
}

bool tooltip_shown() {
  // This is the name ImGui gives its first tooltip window. The window still exists after the tip
  // has gone, so being found is not enough and it must also be active.
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  return tooltip && tooltip->Active;
}

TEST(RibbonFrame, a_buttons_tip_gives_way_to_the_menu_or_dialog_it_opens) {
  struct Case {
    RibbonTab tab;
    const char* button;
    std::function<bool(const state::App&)> opened;
  };
  const Case cases[] = {
      {RibbonTab::Insert, "Stamp",
       [](const state::App& app) { return app.ribbon.open_menu.has_value(); }},
      {RibbonTab::Insert, "Signature",
       [](const state::App& app) { return app.ribbon.open_menu.has_value(); }},
      {RibbonTab::Pages, "Number and watermark",
       [](const state::App& app) { return app.dialogs.number_and_watermark_open; }},
      {RibbonTab::File, "Keyboard shortcuts",
       [](const state::App& app) { return app.dialogs.shortcuts_window_open; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // A new frame for each case keeps a menu or dialog opened by the last one out of the way.
    RibbonFrame frame;
    frame.show(c.tab);
    // The centre is worked out once, so the click lands exactly where the pointer already rests
    // and the tip cannot vanish because the pointer moved.
    const ImVec2 centre{frame.widget(c.button).rect.centre_x(),
                        frame.widget(c.button).rect.centre_y()};
    frame.harness.move_mouse(centre);
    frame.harness.run_frames(1);
    EXPECT_TRUE(tooltip_shown()) << "resting on the button";
    frame.harness.click_at(centre);
    frame.harness.run_frames(2);
    // Checked first, because a missing tip proves nothing unless the menu or dialog did open.
    ASSERT_TRUE(c.opened(frame.app));
    EXPECT_FALSE(tooltip_shown()) << "the pointer has not left the button";
  }
}

TEST(RibbonFrame, a_click_on_the_selected_tab_only_unfolds_and_ctrl_f1_folds) {
  RibbonFrame frame;
  // Home is already selected and the ribbon unfolded, so this click must change nothing; in
  // particular it must not fold the ribbon.
  frame.click("Home");
  EXPECT_EQ(frame.app.ribbon.ribbon_tab, RibbonTab::Home);
  EXPECT_FALSE(frame.app.ribbon.ribbon_collapsed);

  frame.harness.press_key(GLFW_KEY_F1, {.ctrl = true});
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.app.ribbon.ribbon_collapsed);
  EXPECT_EQ(ui::find_widget("Select"), nullptr);  // the groups row is gone
  EXPECT_NE(ui::find_widget("Show the ribbon (Ctrl+F1)"), nullptr);

  // The tab stays selected while the ribbon is folded, so the same click now unfolds it.
  frame.click("Home");
  EXPECT_FALSE(frame.app.ribbon.ribbon_collapsed);
  EXPECT_EQ(frame.app.ribbon.ribbon_tab, RibbonTab::Home);

  frame.click("Collapse the ribbon (Ctrl+F1)");
  EXPECT_TRUE(frame.app.ribbon.ribbon_collapsed);
  // Clicking a different tab while folded does both things at once: it selects that tab and
  // unfolds the ribbon.
  frame.click("Pages");
  EXPECT_FALSE(frame.app.ribbon.ribbon_collapsed);
  EXPECT_EQ(frame.app.ribbon.ribbon_tab, RibbonTab::Pages);
}

TEST(RibbonFrame, undo_and_redo_follow_their_stacks_a_frame_after_a_change) {
  RibbonFrame frame;
  EXPECT_FALSE(frame.widget("Undo (Cmd or Ctrl+Z)").enabled);
  EXPECT_FALSE(frame.widget("Redo (Cmd or Ctrl+Shift+Z)").enabled);

  // The change moves the first mark from x = 10 to x = 77, the two values looked for after undo
  // and redo.
  frame_testing::change(*frame.app.document);
  frame.harness.run_frames(1);
  EXPECT_TRUE(frame.widget("Undo (Cmd or Ctrl+Z)").enabled);
  EXPECT_FALSE(frame.widget("Redo (Cmd or Ctrl+Shift+Z)").enabled);

  frame.click("Undo (Cmd or Ctrl+Z)");
  EXPECT_EQ(frame.app.document->marks.at(0).x, 10);
  EXPECT_FALSE(frame.widget("Undo (Cmd or Ctrl+Z)").enabled);
  EXPECT_TRUE(frame.widget("Redo (Cmd or Ctrl+Shift+Z)").enabled);

  frame.click("Redo (Cmd or Ctrl+Shift+Z)");
  EXPECT_EQ(frame.app.document->marks.at(0).x, 77);
  EXPECT_TRUE(frame.widget("Undo (Cmd or Ctrl+Z)").enabled);
}

TEST(RibbonFrame, saved_shows_after_a_real_save_and_goes_with_the_next_edit) {
  const platform::tests::TempDir temp_dir("ribbon-save");
  const std::filesystem::path& folder = temp_dir.path();
  // Set before the RibbonFrame is built, so the app's configuration comes from the temporary
  // folder from the start. Being declared earlier, the folder and the setting also outlast the
  // frame.
  platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", folder.native());
  RibbonFrame frame;
  frame.app.document->path = folder / "Brief.pdf";
  frame_testing::change(*frame.app.document);
  // A copy, not a reference, because the save below replaces the open document and its marks.
  const pdfedit::Mark edited = frame.app.document->marks.at(0);
  frame.harness.run_frames(1);
  EXPECT_EQ(ui::find_widget("Saved"), nullptr);

  // Holding the worker keeps the save from finishing before "Saving…" has been checked. It must be
  // let go before the answer is taken.
  frame_testing::HeldWorkers held(frame.app.jobs.save_worker_gate);
  frame.click("Save");
  EXPECT_EQ(frame.app.ribbon.status_text, "Saving…");
  held.let_go();
  ASSERT_TRUE(state::take_save_answer(frame.app, true));
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.app.frame.notice, std::nullopt);
  EXPECT_EQ(frame.app.ribbon.status_text, "Saved");
  const ui::WidgetRecord& status = frame.widget("Saved");
  EXPECT_LT(status.rect.right, frame.widget("Undo (Cmd or Ctrl+Z)").rect.left);
  auto written = platform::read_file(folder / "Brief.pdf");
  ASSERT_TRUE(written);
  // The status text alone would not prove a save, so the file is read back and checked; qpdf exits
  // with 0 when it finds neither errors nor warnings.
  EXPECT_EQ(pdfedit::testing::qpdf_check(*written).exit_code, 0);

  // The save loads what it wrote as the open document; any new change counts.
  state::push_undo(*frame.app.document);
  frame.app.document->marks.push_back(edited);
  frame.harness.run_frames(1);
  EXPECT_EQ(ui::find_widget("Saved"), nullptr);
}

TEST(RibbonFrame, a_sentence_set_by_a_change_shows_until_the_next_change) {
  RibbonFrame frame;
  const pdfedit::Mark first = frame.app.document->marks.at(0);
  state::push_undo(*frame.app.document);
  frame.app.document->marks.push_back(first);
  // The sentence is set after the change but before any frame has seen it. The frame that notices
  // the change must therefore keep a sentence that came with it.
  frame.app.ribbon.status_text = "Marked 2 matches for redaction.";
  frame.harness.run_frames(1);
  EXPECT_NE(ui::find_widget("Marked 2 matches for redaction."), nullptr);

  // This time status_text is left alone, so the old sentence can go only if the ribbon itself
  // notices the new change and clears it.
  state::push_undo(*frame.app.document);
  frame.app.document->marks.push_back(first);
  frame.harness.run_frames(1);
  EXPECT_EQ(ui::find_widget("Marked 2 matches for redaction."), nullptr);
}

TEST(RibbonFrame, a_failed_save_does_not_say_saved) {
  RibbonFrame frame;
  // The folder does not exist, so the worker has nowhere to write and the save fails.
  frame.app.document->path = "/nonexistent-folder/of/Brief.pdf";
  frame_testing::change(*frame.app.document);
  frame.harness.run_frames(1);
  frame.click("Save");
  // The frame drawn after the click takes the answer itself when the worker was that quick.
  if (frame.app.jobs.saving) {
    ASSERT_TRUE(state::take_save_answer(frame.app, true));
  }
  EXPECT_FALSE(frame.app.jobs.saving);
  EXPECT_TRUE(frame.app.frame.notice.has_value());
  // The failure is told by the notice, and the status must end up empty: neither "Saved" nor a
  // leftover "Saving…" may remain.
  EXPECT_EQ(frame.app.ribbon.status_text, "");
}

}  // namespace
}  // namespace pdf::ribbon
