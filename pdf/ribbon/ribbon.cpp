/*
 * Draws the ribbon: a row of tabs with the status, undo, redo, save and collapse buttons at its
 * right, and below it the groups of the selected tab. The top panel reads the document's state
 * once and hands it down, so an undo clicked in this frame changes the buttons in the next. The
 * tab row comes first because a click there may switch the tab or collapse the ribbon, and the
 * groups follow that choice in the same frame. The header buttons use the document without testing
 * for it, so they need the check made in the top panel.
 */
#include "pdf/ribbon/ribbon.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <ctime>

#include "pdf/ribbon/groups.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "ui/buttons.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {
namespace {

using state::RibbonTab;

constexpr float kTabHeight = 32;
constexpr float kTabPadding = 12;
constexpr float kRowHeight = 34;  // the tallest item of the tab row, the Save button
constexpr float kContentHeight = 66;
constexpr float kCaptionBand = 18;
// The middle of the caption band: 66 of content plus half of 18.
constexpr float kCaptionCentre = 75;
constexpr float kGroupGap = 12;
// The Cancel of a save under way, beside its progress in the tab row.
constexpr const char* kCancelSave = "Cancel";
constexpr float kCancelSize = 12;
constexpr float kCancelHeight = 32;

// The caption also serves as the tab's widget id and recorded name, so no two tabs may share one.
struct TabInfo {
  RibbonTab tab;
  const char* caption;
};
constexpr std::array<TabInfo, 5> kTabs{{{RibbonTab::File, "File"},
                                        {RibbonTab::Home, "Home"},
                                        {RibbonTab::Insert, "Insert"},
                                        {RibbonTab::MarkUp, "Mark up"},
                                        {RibbonTab::Pages, "Pages"}}};

ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }

// Places the next item of the tab row so that it is centred on the row's height.
void centre_in_row(float row_top, float item_height) {
  // Only the height changes and x is kept, so this belongs after `SameLine`. An item 32 high
  // starts 1 below the top of the 34 row.
  ImGui::SetCursorScreenPos(
      {ImGui::GetCursorScreenPos().x, row_top + (kRowHeight - item_height) / 2});
}

void tab(state::App& app, const TabInfo& info, float row_top) {
  const std::string_view caption = info.caption;
  const ImVec2 text = ui::paint::text_size(caption, 13);
  centre_in_row(row_top, kTabHeight);
  const ui::paint::Reserved r = ui::paint::reserve(ui::paint::widget_id(caption, "ribbon-tab"),
                                                   {text.x + 2 * kTabPadding, kTabHeight}, true);
  // Read before the click is handled below, so a newly clicked tab gets its underline in the next
  // frame.
  const bool selected = app.ribbon.ribbon_tab == info.tab;
  if (r.visible) {
    if (!selected && r.interaction.hovered) {
      ui::paint::fill(painter(), r, ui::hex_colour(ui::palette::slate_100), 6);
    }
    const float middle = (r.min.y + r.max.y) / 2;
    ui::paint::draw_text(
        painter(), {r.min.x + kTabPadding, middle - text.y / 2}, caption, 13,
        ui::hex_colour(selected ? ui::palette::slate_900 : ui::palette::slate_500));
    if (selected) {
      painter().AddRectFilled({r.min.x + kTabPadding, r.max.y - 4},
                              {r.max.x - kTabPadding, r.max.y - 2},
                              ui::hex_colour(ui::palette::slate_900), 1);
    }
  }
  ui::record_widget(
      {std::string(caption), ui::WidgetRole::tab, true, selected, r.interaction.rect});
  // A click on the tab that is already selected still counts, as it opens a collapsed ribbon
  // again.
  if (r.interaction.clicked) {
    app.ribbon.ribbon_tab = info.tab;
    app.ribbon.ribbon_collapsed = false;
  }
}

}  // namespace

void top_panel(state::App& app) {
  if (!app.document) return;
  const bool is_modified = state::is_modified(*app.document);
  const bool can_undo = !app.document->undo.empty();
  const bool can_redo = !app.document->redo.empty();
  ribbon_tab_strip(app, can_redo, can_undo, is_modified);
  // Tested after the tab row, whose click may just have changed it.
  if (app.ribbon.ribbon_collapsed) return;
  // ImGui adds the item spacing after this item, so it is subtracted here to move down by exactly
  // 4: with a spacing of 3 the item is 1 high.
  ImGui::Dummy({0, 4 - ImGui::GetStyle().ItemSpacing.y});
  ribbon_groups(app, is_modified);
}

void ribbon_tab_strip(state::App& app, bool can_redo, bool can_undo, bool is_modified) {
  // Only the gap between the tabs is narrowed; the vertical spacing is kept. It is popped before
  // the header buttons, which set their own.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {2, ImGui::GetStyle().ItemSpacing.y});
  const float row_top = ImGui::GetCursorScreenPos().y;
  for (const TabInfo& info : kTabs) {
    tab(app, info, row_top);
    ImGui::SameLine();
  }
  ImGui::PopStyleVar();
  ribbon_header_buttons(app, can_redo, can_undo, is_modified);
  // The row keeps its full height whatever was drawn in it.
  ImGui::SetCursorScreenPos({ImGui::GetWindowPos().x + ImGui::GetStyle().WindowPadding.x,
                             row_top + kRowHeight + ImGui::GetStyle().ItemSpacing.y});
  ImGui::Dummy({0, 0});
}

void ribbon_header_buttons(state::App& app, bool can_redo, bool can_undo, bool is_modified) {
  constexpr float spacing = 4;
  constexpr float icon_side = 32;
  // "Saved" goes with the first change after it; a sentence that a change set ("Marked 3
  // matches ...") stays until the next change, or the user would never see it.
  if (app.ribbon.status_text != app.ribbon.status_seen) {
    // Remembers the document's serial at which a new text was first seen. A text seen at serial 7
    // stays while the serial is 7, and is hidden at 8 if the document is also modified then.
    // Setting the same text again does not count as new.
    app.ribbon.status_seen = app.ribbon.status_text;
    app.ribbon.status_seen_serial = app.document->last_snapshot_serial;
  }
  const bool changed_since = app.document->last_snapshot_serial != app.ribbon.status_seen_serial;
  // A save's progress stays in sight with its Cancel, whatever was changed meanwhile.
  const bool cancellable = state::save_can_be_cancelled(app);
  const bool show_status =
      !app.ribbon.status_text.empty() && (app.jobs.saving || !(is_modified && changed_since));
  const ImVec2 status = ui::paint::text_size(app.ribbon.status_text, 11);
  const float save_width = ui::paint::text_size("Save", 12.5f).x + 54;
  const float cancel_width =
      ui::paint::text_size(kCancelSave, kCancelSize).x + 2 * ImGui::GetStyle().FramePadding.x;
  // The widths are summed before anything is drawn, because the row is aligned to the right. Three
  // icon buttons and Save have three gaps between them; the status and Cancel each add their own
  // width and one gap more.
  float width = 3 * icon_side + save_width + 3 * spacing;
  if (show_status) width += status.x + spacing;
  if (cancellable) width += cancel_width + spacing;

  const float row_top = ImGui::GetCursorScreenPos().y;
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // In a narrow window the buttons start where the tabs end instead of covering them.
  const float left = std::max(ImGui::GetCursorScreenPos().x, right - width);
  ImGui::SetCursorScreenPos({left, row_top});
  // Has to be the same spacing that the sum above counted, or the row would miss the right edge.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {spacing, ImGui::GetStyle().ItemSpacing.y});
  if (show_status) {
    centre_in_row(row_top, status.y);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ui::paint::draw_text(painter(), at, app.ribbon.status_text, 11,
                         ui::hex_colour(ui::palette::slate_400));
    // The painted status is no layout item; this one holds its place so that `SameLine` carries on
    // after it.
    ImGui::Dummy(status);
    ui::record_widget({app.ribbon.status_text,
                       ui::WidgetRole::heading,
                       true,
                       false,
                       {at.x, at.y, at.x + status.x, at.y + status.y}});
    ImGui::SameLine();
  }
  if (cancellable) {
    centre_in_row(row_top, kCancelHeight);
    if (ui::plain_button(kCancelSave, kCancelSize).clicked) state::cancel_save(app);
    ImGui::SameLine();
  }
  // `SameLine` goes back to the top of the previous item, and the items differ in height, so each
  // one is centred afresh.
  centre_in_row(row_top, icon_side);
  if (ui::header_icon_button("ArrowCounterClockwise", "Undo (Cmd or Ctrl+Z)", can_undo).clicked) {
    state::undo_or_redo(app, false);
  }
  ImGui::SameLine();
  centre_in_row(row_top, icon_side);
  if (ui::header_icon_button("ArrowClockwise", "Redo (Cmd or Ctrl+Shift+Z)", can_redo).clicked) {
    state::undo_or_redo(app, true);
  }
  ImGui::SameLine();
  centre_in_row(row_top, 34);
  // The save says "Saved" itself and reports its own failures in the notice.
  if (ui::primary_button("FloppyDisk", "Save").clicked) state::save_document(app, false);
  ImGui::SameLine();
  centre_in_row(row_top, icon_side);
  const bool collapsed = app.ribbon.ribbon_collapsed;
  if (ui::header_icon_button(
          collapsed ? "CaretDown" : "CaretUp",
          collapsed ? "Show the ribbon (Ctrl+F1)" : "Collapse the ribbon (Ctrl+F1)", true)
          .clicked) {
    app.ribbon.ribbon_collapsed = !app.ribbon.ribbon_collapsed;
  }
  ImGui::PopStyleVar();
}

void ribbon_groups(state::App& app, bool is_modified) {
  using Group = std::pair<const char*, std::function<void()>>;
  // Built anew each frame for the selected tab. The contents may capture by reference because they
  // are run before this function returns.
  std::vector<Group> groups;
  switch (app.ribbon.ribbon_tab) {
    case RibbonTab::File:
      groups = {{"File", [&] { file_group(app, is_modified); }},
                {"Settings", [&] { settings_group(app.dialogs.shortcuts_window_open); }}};
      break;
    case RibbonTab::Home:
      groups = {{"Tools", [&] { tools_group(app); }},
                {"Editing", [&] { editing_group(app); }},
                {"Zoom", [&] { zoom_group(app); }},
                {"Show", [&] { show_group(app); }}};
      break;
    case RibbonTab::Insert: {
      // Worked out every frame, so that it turns over at local midnight.
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      // Lives only inside this case, while the contents run in the loop after the switch; hence
      // Certify captures it by value, as a reference would be dangling by then.
      const std::string today = english_date(local);
      groups = {{"Add text", [&] { add_text_group(app); }},
                {"Sign and stamp", [&] { sign_and_stamp_group(app); }},
                {"Links", [&] { links_group(app); }},
                {"Pictures", [&] { pictures_group(app); }},
                {"Certify", [&app, today] { certify_group(app, today); }}};
      break;
    }
    case RibbonTab::MarkUp:
      groups = {{"Mark text", [&] { mark_text_group(app); }},
                {"Draw", [&] { draw_group(app); }},
                {"Comments", [&] { comments_group(app); }},
                {"Redact", [&] { redact_group(app); }}};
      break;
    case RibbonTab::Pages:
      groups = {{"Pages", [&] { pages_group(app); }},
                {"Every page", [&] { every_page_group(app.dialogs.number_and_watermark_open); }}};
      break;
  }

  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, ImGui::GetStyle().ItemSpacing.y});
  for (std::size_t i = 0; i < groups.size(); ++i) {
    // The gap between two groups is 16, and the rule drawn below stands about 6 into it, set to a
    // pixel edge.
    if (i > 0) ImGui::SameLine(0, 4 + kGroupGap);
    const float top = ImGui::GetCursorScreenPos().y;
    // Makes content and caption one item, whose right edge then places the rule.
    ImGui::BeginGroup();
    ribbon_group(groups[i].first, groups[i].second);
    ImGui::EndGroup();
    const float at = ui::paint::pixel_edge(ImGui::GetItemRectMax().x + 6);
    // After every group, the last one too.
    ui::paint::vertical_rule(painter(), at, top + 2, top + 82,
                             ui::hex_colour(ui::palette::slate_200));
    ui::record_widget(
        {groups[i].first, ui::WidgetRole::divider, true, false, {at, top + 2, at + 1, top + 82}});
  }
  ImGui::PopStyleVar();
}

void ribbon_group(std::string_view caption, const std::function<void()>& content) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {4, 2});
  const ImVec2 top_left = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  content();
  ImGui::EndGroup();
  const ImVec2 content_max = ImGui::GetItemRectMax();
  // Short content is filled up to 66. The 2 taken off is the item spacing set above: after content
  // 40 high come 2 of spacing and a filler of 24.
  if (content_max.y - top_left.y < kContentHeight) {
    ImGui::Dummy({0, kContentHeight - (content_max.y - top_left.y) - 2});
  }
  float right = std::max(content_max.x, top_left.x);
  const ImVec2 text = ui::paint::text_size(caption, 11);
  // The group is as wide as the wider of content and caption. With content 100 wide a caption of
  // 60 starts at 20; with content 40 wide it starts at 0 and widens the group to 60.
  right = std::max(right, top_left.x + text.x);
  // Placed from the group's top and not from the end of its content, so that the captions of
  // neighbouring groups line up.
  ui::paint::draw_text(
      painter(), {(top_left.x + right - text.x) / 2, top_left.y + kCaptionCentre - text.y / 2},
      caption, 11, ui::hex_colour(ui::palette::slate_500));
  // Reserves the caption's band and the full width, since painted text alone would not widen the
  // group.
  ImGui::Dummy({right - top_left.x, kCaptionBand});
  ImGui::PopStyleVar();
}

}  // namespace pdf::ribbon
