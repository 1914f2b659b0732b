// The File and Home tabs' groups: file actions, settings, the basic tools, Find and Clear form,
// zoom and the view switches.

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "pdf/render/page_layout.hpp"
#include "pdf/ribbon/document_menu.hpp"
#include "pdf/ribbon/file_group_buttons.hpp"
#include "pdf/ribbon/group_buttons.hpp"
#include "pdf/ribbon/groups.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {
namespace {

using state::Tool;

// These bound the raw zoom, not the percentage on screen, which is taken relative to
// state::default_zoom.
constexpr float kMinZoom = 0.05f;
constexpr float kMaxZoom = 3.0f;

void select_hand_buttons(state::App& app) {
  // These two always make their own tool current, even when it already is.
  if (action_button("Cursor", "Select", "Select, move or delete a mark, or change the PDF's words",
                    app.editing.tool == Tool::Select)) {
    state::set_tool(app, Tool::Select);
  }
  ImGui::SameLine();
  if (action_button("ArrowsOutCardinal", "Hand", "Drag the page to move around it (H)",
                    app.editing.tool == Tool::Hand)) {
    state::set_tool(app, Tool::Hand);
  }
}

// Used both to enable "Clear form" and to word its status message, so the two agree on what an
// answer is.
std::size_t count_answers(const state::Document& document) {
  return static_cast<std::size_t>(
      std::count_if(document.marks.begin(), document.marks.end(), [](const pdfedit::Mark& mark) {
        return std::holds_alternative<pdfedit::FormField>(mark.kind);
      }));
}

// The caller must make sure a document is open, since it is dereferenced untested. The answers are
// counted before they are erased, because the message needs the number, and push_undo runs before
// the erase so that Undo can bring them back.
void clear_form(state::App& app) {
  state::Document& document = *app.document;
  const std::size_t answers = count_answers(document);
  state::push_undo(document);
  std::erase_if(document.marks, [](const pdfedit::Mark& mark) {
    return std::holds_alternative<pdfedit::FormField>(mark.kind);
  });
  // The answer being typed goes with the others; committing it would bring it back.
  app.per_document.field_edit.reset();
  app.ribbon.status_text =
      answers == 1 ? std::string("Cleared 1 answer. Undo puts it back.")
                   : "Cleared " + std::to_string(answers) + " answers. Undo puts them back.";
}

// Writes straight into the caller's zoom. "Zoom out" is handled before the percentage is
// formatted, so its result shows in the same frame, while that of "Zoom in" shows in the next. At
// the limits zoom_step returns exactly kMinZoom or kMaxZoom, so the strict comparisons disable the
// button there.
void zoom_buttons(float& zoom) {
  if (ui::header_icon_button("MagnifyingGlassMinus", "Zoom out", zoom > kMinZoom).clicked) {
    zoom = zoom_step(zoom, false);
  }
  ImGui::SameLine();
  char percent_text[32];
  // A zoom equal to state::default_zoom reads "100%", and one half as large "50%".
  std::snprintf(percent_text, sizeof percent_text, "%.0f%%",
                static_cast<double>(zoom / state::default_zoom * 100));
  const std::string percent = percent_text;
  // The position is read before Dummy moves the cursor. The text goes directly to the draw list
  // and takes up no layout space, so Dummy reserves its 48 by 32 box. Text 30 wide starts (48 -
  // 30) / 2 = 9 from the left edge.
  const ImVec2 box_min = ImGui::GetCursorScreenPos();
  const ImVec2 text = ui::paint::text_size(percent, 12);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(),
                       {box_min.x + (48 - text.x) / 2, box_min.y + (32 - text.y) / 2}, percent, 12,
                       ui::hex_colour(ui::palette::slate_700));
  ImGui::Dummy({48, 32});
  // Painted text is not an ImGui item of its own, so it is recorded by hand with the same box that
  // Dummy reserved.
  ui::record_widget({percent,
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {box_min.x, box_min.y, box_min.x + 48, box_min.y + 32}});
  ImGui::SameLine();
  if (ui::header_icon_button("MagnifyingGlassPlus", "Zoom in", zoom < kMaxZoom).clicked) {
    zoom = zoom_step(zoom, true);
  }
}

// Collects the size of every page and lets fit_zoom choose one zoom for them all, given the
// viewport and whether pages stand in pairs. Fitting a whole page also asks to scroll to the
// current page; fitting the width leaves the scroll request alone.
void fit(state::App& app, bool whole_page) {
  if (!app.document) return;
  std::vector<render::Size> sizes;
  for (std::size_t i = 0; i < app.document->pages.size(); ++i) {
    const state::PageGeometry geometry = state::page_geometry(*app.document, i);
    sizes.push_back({geometry.width, geometry.height});
  }
  app.view.zoom = render::fit_zoom(sizes, app.view.viewport_size, app.view.two_pages, whole_page);
  // The scroll offset kept from the old zoom would show the page cut across its middle.
  if (whole_page)
    app.per_document.scroll_request =
        state::ScrollRequest{app.per_document.current_page, std::nullopt};
}

void fit_buttons(state::App& app) {
  if (action_button("ArrowsOutLineHorizontal", "Fit width", "The page as wide as the window")) {
    fit(app, false);
  }
  ImGui::SameLine();
  if (action_button("FrameCorners", "Fit page", "A whole page in the window")) fit(app, true);
}

void view_toggle_buttons(state::App& app) {
  if (action_button("SidebarSimple", "Side panel", "Every page small, and every comment",
                    app.panels.side_panel_open)) {
    app.panels.side_panel_open = !app.panels.side_panel_open;
  }
  ImGui::SameLine();
  // Turning the view is for the screen only: not saved, not undone, not a change.
  if (action_button("ArrowCounterClockwise", "Turn left",
                    "Shows every page a quarter turn to the left. The file is not changed.") &&
      app.document) {
    // Adding 3 modulo 4 is one turn back without going below zero: 0 becomes 3, and 3 becomes 2.
    app.document->view_turns = static_cast<std::uint8_t>((app.document->view_turns + 3) % 4);
  }
  ImGui::SameLine();
  if (action_button("ArrowClockwise", "Turn right",
                    "Shows every page a quarter turn to the right. The file is not changed.") &&
      app.document) {
    // Wraps after a full circle: 3 becomes 0.
    app.document->view_turns = static_cast<std::uint8_t>((app.document->view_turns + 1) % 4);
  }
  ImGui::SameLine();
  if (action_button("Link", "Links", "Draw a box round every link, with where it goes",
                    app.view.show_links)) {
    app.view.show_links = !app.view.show_links;
  }
}

void layout_mode_buttons(state::App& app) {
  state::DocumentView& view = app.view;
  if (action_button("BookOpen", "Two pages", "Pages side by side, as a book opens",
                    view.two_pages)) {
    view.two_pages = !view.two_pages;
  }
  ImGui::SameLine();
  // The button shows as selected only while Two pages is on, but turning that off leaves
  // cover_page as it was, so the choice returns when pairs are shown again.
  if (ui::ribbon_button("File", "Cover page",
                        view.two_pages ? "The first page on its own, as a book's front, then pairs"
                                       : "Turn on Two pages first",
                        view.two_pages && view.cover_page, view.two_pages, false)
          .clicked) {
    view.cover_page = !view.cover_page;
  }
  ImGui::SameLine();
  if (action_button("CornersOut", "Read mode", "Only the pages, until you press Escape")) {
    app.frame.read_mode = true;
  }
  ImGui::SameLine();
  if (action_button("ArrowsOut", "Full screen",
                    "Only the pages, filling the screen, until you press Escape")) {
    // Full screen includes read mode. Here the change is only requested through the flags, with
    // full_screen_entered cleared so that each request starts as not yet entered.
    app.frame.read_mode = true;
    app.frame.full_screen = true;
    app.frame.full_screen_entered = false;
    app.frame.full_screen_requested = true;
  }
}

}  // namespace

// In std::tm months count from 0 and years from 1900, so tm_mday 5, tm_mon 2 and tm_year 124 give
// "5 March 2024". The clamp keeps a month outside 0 to 11 from reading past the table: 12 gives
// December.
std::string english_date(const std::tm& date) {
  static constexpr const char* MONTHS[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
  const int month = std::clamp(date.tm_mon, 0, 11);
  return std::to_string(date.tm_mday) + " " + MONTHS[month] + " " +
         std::to_string(date.tm_year + 1900);
}

// One step multiplies or divides by 1.25, and the result is then held between the limits. Zooming
// in from 1.25 gives 1.5625, rounded to 1.563; zooming out again gives 1.2504, rounded back to
// 1.25. From 2.5 a step in would be 3.125 and stops at 3.
float zoom_step(float zoom, bool zoom_in) {
  const float stepped = zoom_in ? zoom * 1.25f : zoom / 1.25f;
  const float kept = std::min(std::max(stepped, kMinZoom), kMaxZoom);
  // Rounding to thousandths stops small errors from building up over many steps in and out.
  return static_cast<float>(std::round(static_cast<double>(kept) * 1000) / 1000);
}

void file_group(state::App& app, bool is_modified) {
  file_group_actions(app);
  document_menu(app, is_modified);
}

void settings_group(bool& shortcuts_window_open) {
  if (action_button("GearSix", "Keyboard shortcuts", "Every shortcut Corvel PDF answers",
                    shortcuts_window_open)) {
    // Only ever opens the window: pressing the button again while it is open changes nothing, and
    // closing it is left to the owner of the flag.
    shortcuts_window_open = true;
  }
}

void tools_group(state::App& app) {
  select_hand_buttons(app);
  tool_button(app, Tool::FillForm, "Textbox", "Fill form",
              "Click a blank line or a form field to type into it");
}

void editing_group(state::App& app) {
  if (action_button("MagnifyingGlass", "Find", "Find a word or phrase in this PDF (Cmd or Ctrl+F)",
                    app.per_document.find.open)) {
    // The old state is kept because the next line flips it. Opening asks for the keyboard focus;
    // closing withdraws that request and resets the search.
    const bool was_open = app.per_document.find.open;
    app.per_document.find.open = !app.per_document.find.open;
    app.per_document.find.focus_requested = app.per_document.find.open;
    if (was_open) state::reset_find(app.per_document.find);
  }
  // True only with a document open and at least one answer in it. Testing it again after the click
  // is what lets clear_form use the document unchecked.
  const bool answers = app.document && count_answers(*app.document) > 0;
  if (ui::ribbon_button(
          "Eraser", "Clear form",
          answers ? "Take every answer you typed off the form" : "Nothing typed into the form yet",
          false, answers, false)
          .clicked &&
      answers) {
    clear_form(app);
  }
}

void zoom_group(state::App& app) {
  // The zoom is passed by reference, so these buttons and the fit buttons change the same value,
  // and the last one pressed decides it.
  zoom_buttons(app.view.zoom);
  fit_buttons(app);
}

void show_group(state::App& app) {
  view_toggle_buttons(app);
  layout_mode_buttons(app);
}

}  // namespace pdf::ribbon
