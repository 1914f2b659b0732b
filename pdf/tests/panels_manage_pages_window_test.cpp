#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/testing/temp_dir.hpp"
#include "pdf/panels/manage_pages_window.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace {

using ui::testing::key_code;

// The Manage pages window over a two-page document whose first page holds two highlights.
struct ManagePagesWindow : ::testing::Test {
  pdf::state::App app;
  view_testing::FakeShell shell;
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized({1280, 900})};
  std::optional<float> tooltip_width;  // of the last frame's tooltip, when one was shown
  pdf::panels::TileMarksPainter tile_marks;

  ManagePagesWindow() {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)), std::nullopt, "t.pdf");
    pdf::state::Document& document = app.document.emplace(std::move(loaded).value());
    pdf::state::add_mark(document, 1, 10, 20, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
    pdf::state::add_mark(document, 1, 10, 60, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
    document.saved = pdf::state::take_snapshot(document);
    app.desktop.shell = &shell;
    open();
  }

  void open() {
    app.dialogs.manage_pages = pdf::state::open_manage_pages(*app.document);
    harness.run_frames(2);
  }

  void frame() {
    pdf::panels::show_manage_pages(app, tile_marks);
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    tooltip_width.reset();
    if (tooltip && tooltip->Active) tooltip_width = tooltip->ContentSize.x;
  }

  const ui::WidgetRecord& widget(std::string_view label) {
    const ui::WidgetRecord* found = ui::find_widget(label);
    if (!found) {
      ADD_FAILURE() << "no widget " << label;
      static const ui::WidgetRecord none;
      return none;
    }
    return *found;
  }

  // The window fits itself to what it shows a frame late and stays centred, so widgets move
  // for a frame after a change; the next question waits for that.
  void click(std::string_view label) {
    ASSERT_TRUE(harness.click_widget(label)) << label;
    harness.run_frames(2);
  }

  // A tooltip shows its text from its second frame on.
  void hover(std::string_view label) {
    const ui::WidgetRect rect = widget(label).rect;
    harness.move_mouse({rect.centre_x(), rect.centre_y()});
    harness.run_frames(2);
  }

  // Whether the tooltip of the last frame shows exactly this one line: the toolkit keeps no
  // text, so the tooltip's fitted width stands for it.
  bool tooltip_says(const char* text) {
    return tooltip_width && std::abs(*tooltip_width - ImGui::CalcTextSize(text).x) < 0.5f;
  }

  bool paste_shown() {
    for (const ui::WidgetRecord& w : ui::recorded_widgets())
      if (w.label.rfind("Paste", 0) == 0) return true;
    return false;
  }

  std::map<std::uint64_t, int> marks_per_page() {
    std::map<std::uint64_t, int> count;
    for (const pdfedit::Mark& mark : app.document->marks) ++count[mark.page];
    return count;
  }
};

TEST_F(ManagePagesWindow, with_every_page_selected_remove_and_cut_are_off_and_say_why) {
  click("Page 1");
  ASSERT_EQ(app.dialogs.manage_pages->selection, (std::set<std::uint64_t>{1}));
  EXPECT_TRUE(widget("Remove 1 page").enabled);
  EXPECT_TRUE(widget("Cut").enabled);
  hover("Cut");
  EXPECT_TRUE(tooltip_says("Take the selected pages out, to paste somewhere else (Cmd or Ctrl+X)"));

  click("Select all");
  ASSERT_EQ(app.dialogs.manage_pages->selection.size(), 2u);
  for (const char* label : {"Remove 2 pages", "Cut"}) {
    SCOPED_TRACE(label);
    EXPECT_FALSE(widget(label).enabled);
    hover(label);
    EXPECT_TRUE(tooltip_says("A document has to keep at least one page"));
    EXPECT_FALSE(
        tooltip_says("Take the selected pages out, to paste somewhere else (Cmd or Ctrl+X)"));
    click(label);
    EXPECT_EQ(app.dialogs.manage_pages->pages.size(), 2u);
    EXPECT_FALSE(app.dialogs.manage_pages->clipboard);
  }
}

TEST_F(ManagePagesWindow, a_tiles_remove_button_shows_on_hover_and_takes_only_that_page) {
  EXPECT_FALSE(ui::find_widget("Remove page"));
  hover("Page 2");
  click("Remove page");
  ASSERT_EQ(app.dialogs.manage_pages->pages.size(), 1u);
  EXPECT_EQ(app.dialogs.manage_pages->pages[0].page_key, 1u);
  EXPECT_TRUE(app.dialogs.manage_pages->selection.empty());  // the press did not select a tile
  // The last page stays.
  hover("Page 1");
  click("Remove page");
  EXPECT_EQ(app.dialogs.manage_pages->pages.size(), 1u);
}

// A file with labels names its pages as the navigator does: the label of the tile's place in the
// order (what the page at that place is called after Apply) with the place beside it.
TEST_F(ManagePagesWindow, tiles_name_their_places_by_label_and_number_as_the_navigator_does) {
  app.document->edits.page_labels = {{"", 0, 1, pdfedit::PageLabelStyle::LowerRoman},
                                     {"", 1, 1, pdfedit::PageLabelStyle::Decimal}};
  open();
  EXPECT_TRUE(ui::find_widget("Page i (1)"));
  EXPECT_TRUE(ui::find_widget("Page 1 (2)"));
  EXPECT_FALSE(ui::find_widget("Page 2"));
  // Removing the first page moves the second to the first place, which the label names.
  hover("Page i (1)");
  click("Remove page");
  ASSERT_EQ(app.dialogs.manage_pages->pages.size(), 1u);
  EXPECT_TRUE(ui::find_widget("Page i (1)"));
  EXPECT_FALSE(ui::find_widget("Page 1 (2)"));
}

TEST_F(ManagePagesWindow, paste_appears_after_a_copy_and_counts_the_pages) {
  EXPECT_FALSE(paste_shown());
  click("Page 1");
  harness.io().KeyShift = true;  // the harness lets modifiers go only with press_key
  click("Page 2");
  harness.io().KeyShift = false;
  ASSERT_EQ(app.dialogs.manage_pages->selection.size(), 2u);
  EXPECT_FALSE(paste_shown());
  click("Copy");
  EXPECT_TRUE(ui::find_widget("Paste 2 pages"));

  click("Clear");
  click("Page 2");
  harness.press_key(key_code(ImGuiKey_C), {.ctrl = true});
  harness.run_frames(1);
  EXPECT_TRUE(ui::find_widget("Paste 1 page"));
  hover("Paste 1 page");
  EXPECT_TRUE(tooltip_says("Put them in after the last selected page (Cmd or Ctrl+V)"));
}

TEST_F(ManagePagesWindow, apply_after_copy_and_paste_is_one_step_that_undo_takes_back) {
  const auto pages = app.document->pages;
  const auto next_key = app.document->next_page_key;
  const auto marks = app.document->marks;
  click("Page 1");
  click("Copy");
  click("Paste 1 page");
  click("Apply");

  EXPECT_FALSE(app.dialogs.manage_pages);
  ASSERT_EQ(app.document->pages.size(), 3u);
  ASSERT_EQ(app.document->marks.size(), 4u);
  std::set<std::uint64_t> ids;
  for (const pdfedit::Mark& mark : app.document->marks) ids.insert(mark.id);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(marks_per_page(),
            (std::map<std::uint64_t, int>{{1, 2}, {app.document->pages[1].page_key, 2}}));
  EXPECT_EQ(app.document->undo.size(), 1u);

  pdf::state::undo_or_redo(app, false);
  EXPECT_EQ(app.document->pages, pages);
  EXPECT_EQ(app.document->next_page_key, next_key);
  EXPECT_EQ(app.document->marks, marks);
}

TEST_F(ManagePagesWindow, a_copy_of_a_copy_gets_the_marks_of_the_first_page) {
  click("Page 1");
  click("Duplicate");  // page 2 is now a copy of page 1
  click("Clear");
  click("Page 2");
  click("Duplicate");  // and page 3 a copy of that copy
  ASSERT_EQ(app.dialogs.manage_pages->pages.size(), 4u);
  const std::uint64_t copy = app.dialogs.manage_pages->pages[1].page_key;
  const std::uint64_t copy_of_copy = app.dialogs.manage_pages->pages[2].page_key;
  click("Apply");
  EXPECT_EQ(marks_per_page(), (std::map<std::uint64_t, int>{{1, 2}, {copy, 2}, {copy_of_copy, 2}}));
}

TEST_F(ManagePagesWindow,
       every_way_out_but_apply_changes_nothing_and_an_unchanged_apply_adds_no_step) {
  const auto pages = app.document->pages;
  const struct {
    const char* way;
    std::function<void(ManagePagesWindow&)> close;
  } ways[] = {
      {"Cancel", [](ManagePagesWindow& t) { t.click("Cancel"); }},
      {"the X button", [](ManagePagesWindow& t) { t.click("Close"); }},
      {"a click on the backdrop",
       [](ManagePagesWindow& t) {
         t.harness.click_at({4, 4});
         t.harness.run_frames(1);
       }},
      {"Escape",
       [](ManagePagesWindow& t) {
         t.harness.press_key(key_code(ImGuiKey_Escape));
         t.harness.run_frames(1);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    open();
    click("Page 1");
    click("Rotate right");
    click("Duplicate");
    ASSERT_EQ(app.dialogs.manage_pages->pages.size(), 3u);
    way.close(*this);
    EXPECT_FALSE(app.dialogs.manage_pages);
    EXPECT_EQ(app.document->pages, pages);
    EXPECT_TRUE(app.document->undo.empty());
    EXPECT_EQ(app.document->marks.size(), 2u);
  }
  open();
  click("Page 1");
  click("Page 1");  // selected and unselected again
  click("Apply");
  EXPECT_FALSE(app.dialogs.manage_pages);
  EXPECT_TRUE(app.document->undo.empty());
}

TEST_F(ManagePagesWindow, each_tile_shows_the_marks_its_page_gets_at_apply) {
  std::vector<std::pair<ImVec2, std::uint64_t>> painted;  // the page's corner, whose marks
  float width = 0;
  tile_marks = [&](ImDrawList&, std::uint64_t marks_of, const pdf::state::PageGeometry& geometry,
                   ImVec2 min, float zoom) {
    painted.push_back({min, marks_of});
    width = zoom * geometry.width;
  };
  // Page key to the page whose marks its tile showed.
  auto shown = [&] {
    painted.clear();
    harness.run_frames(1);
    std::map<std::uint64_t, std::uint64_t> sources;
    for (std::size_t i = 0; i < app.dialogs.manage_pages->pages.size(); ++i) {
      const ui::WidgetRect tile = widget("Page " + std::to_string(i + 1)).rect;
      for (const auto& [corner, marks_of] : painted)
        if (corner.x > tile.left && corner.x < tile.right && corner.y > tile.top &&
            corner.y < tile.bottom)
          sources[app.dialogs.manage_pages->pages[i].page_key] = marks_of;
    }
    return sources;
  };
  EXPECT_EQ(shown(), (std::map<std::uint64_t, std::uint64_t>{{1, 1}, {2, 2}}));
  // Drawn at the size of the page in its tile: a Letter page as tall as the tile's room, 156.
  EXPECT_NEAR(width, 612 * 156.0f / 792, 0.5f);

  click("Page 1");
  click("Duplicate");
  click("Clear");
  click("Page 2");
  click("Duplicate");
  const std::uint64_t copy = app.dialogs.manage_pages->pages[1].page_key;
  const std::uint64_t copy_of_copy = app.dialogs.manage_pages->pages[2].page_key;
  EXPECT_EQ(shown(),
            (std::map<std::uint64_t, std::uint64_t>{{1, 1}, {copy, 1}, {copy_of_copy, 1}, {2, 2}}));
}

TEST_F(ManagePagesWindow, a_drop_before_the_first_page_shows_its_marker_in_the_grid) {
  const ui::WidgetRect first = widget("Page 1").rect;
  const ui::WidgetRect second = widget("Page 2").rect;
  harness.press_at({second.centre_x(), second.centre_y()});
  harness.run_frames(1);
  for (float x : {second.left, first.right, first.centre_x(), first.left + 10}) {
    harness.move_mouse({x, first.centre_y()});
    harness.run_frames(1);
  }
  ASSERT_TRUE(app.dialogs.manage_pages->drag);
  const ImGuiWindow* grid = nullptr;
  for (const ImGuiWindow* w : GImGui->Windows)
    if (std::string(w->Name).find("manage-grid") != std::string::npos && w->Active) grid = w;
  ASSERT_TRUE(grid);
  // The marker is the only thing in the accent colour left of the first tile.
  const ImU32 accent = IM_COL32(0x4f, 0x46, 0xe5, 0xff);
  bool marker = false;
  for (const ImDrawVert& v : grid->DrawList->VtxBuffer) {
    marker = marker ||
             (v.col == accent && v.pos.x < first.left && v.pos.x >= grid->InnerClipRect.Min.x &&
              v.pos.y > first.top && v.pos.y < first.bottom);
  }
  EXPECT_TRUE(marker) << "no marker in view before the first tile";
  harness.release();
  harness.run_frames(2);
  EXPECT_EQ(app.dialogs.manage_pages->pages.front().page_key, 2u);
}

TEST_F(ManagePagesWindow, a_refused_add_says_why_inside_the_window) {
  const base::testing::TempDir folder("corvel-manage-add");
  const auto not_pdf = folder / "notes.pdf";
  std::ofstream(not_pdf) << "not a PDF at all";
  platform::testing::ScriptedDialogs dialogs;
  dialogs.queue(platform::testing::DialogAnswer::path(not_pdf));
  app.desktop.dialogs = &dialogs;
  click("Add pages");
  ASSERT_TRUE(app.frame.notice);
  const ImGuiWindow* window = ImGui::FindWindowByName("Manage pages##manage-pages");
  ASSERT_TRUE(window);
  const ui::WidgetRect dismiss = widget("Dismiss").rect;
  EXPECT_TRUE(ImRect(window->Pos, {window->Pos.x + window->Size.x, window->Pos.y + window->Size.y})
                  .Contains(ImVec2{dismiss.centre_x(), dismiss.centre_y()}))
      << "the notice is not in the window";
  click("Dismiss");
  EXPECT_FALSE(app.frame.notice);
  EXPECT_TRUE(app.dialogs.manage_pages) << "dismissing the notice keeps the window";
}

TEST_F(ManagePagesWindow, cancel_and_apply_are_of_one_size) {
  const ui::WidgetRect cancel = widget("Cancel").rect;
  const ui::WidgetRect apply = widget("Apply").rect;
  EXPECT_FLOAT_EQ(cancel.height(), apply.height());
  EXPECT_FLOAT_EQ(cancel.top, apply.top);
  EXPECT_LE(cancel.width(), apply.width());
}

}  // namespace

namespace {

// The tiles do not move as the selection comes and goes, and the selection row's buttons are
// of one size with the actions under them, all inside the window's margin.
TEST_F(ManagePagesWindow, the_grid_stays_put_whatever_is_selected) {
  const float top = widget("Page 2").rect.top;
  click("Page 1");
  EXPECT_FLOAT_EQ(widget("Page 2").rect.top, top) << "one selected";
  for (const char* label : {"Select all", "Clear"}) {
    SCOPED_TRACE(label);
    EXPECT_FLOAT_EQ(widget(label).rect.height(), widget("Remove 1 page").rect.height());
  }
  const ImGuiWindow* window = ImGui::FindWindowByName("Manage pages##manage-pages");
  ASSERT_TRUE(window);
  EXPECT_LE(widget("Remove 1 page").rect.right,
            window->Pos.x + window->Size.x - window->WindowPadding.x + 0.5f);
  click("Clear");
  EXPECT_FLOAT_EQ(widget("Page 2").rect.top, top) << "none selected again";
}

// A removal takes one click and asks nothing, so the window offers to put the pages back for
// as long as nothing else changed them.
TEST_F(ManagePagesWindow, a_removal_can_be_undone_in_the_window_until_the_pages_change) {
  struct Case {
    const char* what;
    std::function<void(ManagePagesWindow&)> remove;
    std::set<std::uint64_t> selection_back;
  };
  const std::vector<Case> cases = {
      {"the tile's X",
       [](ManagePagesWindow& t) {
         t.hover("Page 2");
         t.click("Remove page");
       },
       {}},
      {"Remove 1 page",
       [](ManagePagesWindow& t) {
         t.click("Page 2");
         t.click("Remove 1 page");
       },
       {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open();
    const std::vector<pdfedit::PageEntry> before = app.dialogs.manage_pages->pages;
    EXPECT_FALSE(ui::find_widget("Undo"));
    c.remove(*this);
    ASSERT_EQ(app.dialogs.manage_pages->pages.size(), 1u);
    click("Undo");
    EXPECT_EQ(app.dialogs.manage_pages->pages, before);
    EXPECT_EQ(app.dialogs.manage_pages->selection, c.selection_back);
    EXPECT_FALSE(ui::find_widget("Undo")) << "once";
  }
  // Another change of the pages ends the offer.
  open();
  hover("Page 2");
  click("Remove page");
  ASSERT_TRUE(ui::find_widget("Undo"));
  click("Insert blank page");
  EXPECT_FALSE(ui::find_widget("Undo"));
  EXPECT_EQ(app.dialogs.manage_pages->pages.size(), 2u);
}

}  // namespace
