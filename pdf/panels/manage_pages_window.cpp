/*
 * Draws the modal window in which pages are selected, reordered, removed and split on a working
 * copy. Each frame reads `state::ManagePages`, lays the rows out from top to bottom and applies
 * simple edits to the copy on the spot. What needs a file dialog, the document or the end of the
 * window is only noted in `ManagePagesRequests`. `show_manage_pages` handles the clipboard keys,
 * draws, and then passes the notes to `carry_out`, which may drop the state, so nothing may use it
 * afterwards without a new check.
 */
#include "pdf/panels/manage_pages_window.hpp"

// [SECTION] Text and buttons
// [SECTION] The rows above the pages
// [SECTION] The grid of page tiles
// [SECTION] The bottom row, keys and what the requests do
// [SECTION] manage_pages_window, show_manage_pages

#include <imgui.h>
#include <imgui_internal.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>

#include "pdf/panels/manage_pages_edits.hpp"
#include "pdf/panels/thumbnails.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/page_insertion.hpp"
#include "pdf/state/page_label_rows.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/window_placement.hpp"

namespace pdf::panels {
namespace {

// ImGui hides what follows "##" but counts it in the ID. Opening, testing and beginning the popup
// must use this same string.
constexpr const char* kWindowId = "Manage pages##manage-pages";
constexpr float kWidth = 860;
constexpr float kTileWidth = 150;
constexpr float kTileHeight = 200;
constexpr float kTileGap = 16;
// The most height the grid takes; a longer list scrolls inside it.
constexpr float kGridHeight = 520;
// What stands under the grid: the gap, the separator and the bottom row with the window's
// margin; a notice line adds its own.
constexpr float kBelowGrid = 100;
constexpr float kNoticeHeight = 36;
// Room left of the first column for the drop marker before it, which stands in the middle of
// a gap and is 3 wide.
constexpr float kMarkerWidth = 3;
// 16 / 2 + 3 = 11. The marker's middle stands 8 left of the tile and its edge 9.5, so it fits
// before the grid's clip edge.
constexpr float kGridInset = kTileGap / 2 + kMarkerWidth;
// The room a page has in its tile: inset on three sides, above the row with its number.
constexpr float kPageInset = 14;
// 150 less 14 on each side leaves 122.
constexpr float kPageRoomWidth = kTileWidth - 2 * kPageInset;
// 200 less 14 above and 30 for the number row leaves 156.
constexpr float kPageRoomHeight = kTileHeight - kPageInset - 30;
// Tile pictures are made a little larger than the tile shows them, on their longer side.
constexpr float kThumbnailSide = 180;
// The shared pills' height, and the selection row over the actions row.
constexpr float kPillHeight = 30;
// Two pills of 30 with 6 between them, 66 in all.
constexpr float kSelectionRowsHeight = kPillHeight + 6 + kPillHeight;
constexpr const char* kKeepOnePage = "A document has to keep at least one page";

constexpr ImU32 kAccent = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kTitle = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kSecondary = ui::hex_colour(ui::palette::slate_700);
constexpr ImU32 kHint = ui::hex_colour(ui::palette::slate_400);
constexpr ImU32 kFaint = ui::hex_colour(ui::palette::slate_300);
constexpr ImU32 kBorder = ui::hex_colour(ui::palette::slate_200);
constexpr ImU32 kPageFrame = ui::hex_colour(ui::palette::slate_100);
constexpr ImU32 kWhite = ui::hex_colour(ui::palette::white);

// [SECTION] Text and buttons

void text(ImDrawList& painter, ImVec2 at, std::string_view words, float size, ImU32 colour,
          ImFont* font = nullptr) {
  ui::paint::draw_text(painter, at, words, size, colour, font);
}

void centred_text(ImDrawList& painter, ImVec2 min, ImVec2 max, std::string_view words, float size,
                  ImU32 colour) {
  const ImVec2 extent = ui::paint::text_size(words, size);
  text(painter, {(min.x + max.x - extent.x) / 2, (min.y + max.y - extent.y) / 2}, words, size,
       colour);
}

// A light pill with an icon that can be disabled and then still tells why on hover.
bool action_button(const char* icon, const std::string& caption, std::string_view hover_text,
                   bool enabled) {
  if (enabled) {
    const ui::Interaction i = ui::icon_text_button(icon, caption, false);
    ui::paint::tooltip(i, hover_text);
    return i.clicked;
  }
  // The disabled pill is painted by hand to the measures `pill_width` counts on: 12 before the
  // icon, 14 for it, 6 to the text and 12 after, which makes the caption plus 44.
  const ImVec2 extent = ui::paint::text_size(caption, 12.5f);
  const ui::paint::Reserved r =
      ui::paint::reserve(ui::paint::widget_id(caption, icon), {extent.x + 44, 30}, false);
  if (r.visible) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    ui::paint::fill(painter, r, ui::hex_colour(ui::palette::slate_100), 15);
    ui::paint_icon(painter, {r.min.x + 12, (r.min.y + r.max.y) / 2 - 7},
                   {r.min.x + 26, (r.min.y + r.max.y) / 2 + 7}, icon, kFaint, false);
    text(painter, {r.min.x + 32, (r.min.y + r.max.y - extent.y) / 2}, caption, 12.5f, kFaint);
  }
  // Runs whether or not the pill was in view, and for a disabled pill is the one answer the user
  // gets, since the function then returns false.
  ui::paint::tooltip(r.interaction, hover_text);
  ui::record_widget({caption, ui::WidgetRole::button, false, false, r.interaction.rect});
  return false;
}

// Lays out buttons from the right edge leftwards: each call reserves room before the last.
class RightToLeft {
 public:
  RightToLeft(float right, float top) : right_(right), top_(top) {}
  // Call it just before drawing the widget, with the width that widget will take. From a right
  // edge of 860, a width of 32 puts the cursor at 828; after the gap of 6, a width of 80 puts it
  // at 742.
  void next(float width) {
    right_ -= width;
    ImGui::SetCursorScreenPos({right_, top_});
    right_ -= 6;
  }

 private:
  float right_;
  float top_;
};

// Has to agree with the width the pills are drawn at, or they would overlap or leave uneven gaps.
float pill_width(std::string_view caption, bool icon = true) {
  return ui::paint::text_size(caption, 12.5f).x + (icon ? 44 : 24);
}

// [SECTION] The rows above the pages

void title_row(state::ManagePages& state, ManagePagesRequests& requests) {
  // Text painted through the draw list does not move ImGui's cursor, so each piece is placed from
  // `origin` by hand.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  text(painter, origin, "Manage pages", 14, kTitle, ui::strong_font());
  ui::record_widget({"Manage pages",
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {origin.x, origin.y, origin.x + 120, origin.y + 18}});
  text(painter, {origin.x, origin.y + 20},
       "Click to select pages, shift-click for a range. Drag to reorder. Select pages to rotate "
       "them or save them as a new PDF.",
       11.5f, kHint);

  // The buttons are placed from the right edge, so Close keeps its place while Split and Paste
  // follow to its left.
  RightToLeft row(origin.x + kWidth, origin.y);
  row.next(32);
  if (ui::large_icon_button("X", "Close", true).clicked) requests.close = true;
  row.next(pill_width("Split"));
  const ui::Interaction split =
      ui::icon_text_button("ArrowsSplit", "Split", state.split.has_value());
  ui::paint::tooltip(split, "Divide this PDF into several files");
  if (split.clicked) {
    if (state.split) {
      // Closing the panel throws its choices away; opening it again starts from the default
      // options.
      state.split.reset();
    } else {
      state.split = state::SplitOptions{};
    }
  }
  // `n` and the caption are worked out before the button, and pasting comes last, so the label
  // matches the clipboard as it was drawn.
  if (state.clipboard) {
    const std::size_t n = state.clipboard->pages.size();
    const std::string caption = n == 1 ? "Paste 1 page" : "Paste " + std::to_string(n) + " pages";
    row.next(pill_width(caption));
    const ui::Interaction paste = ui::icon_text_button("ClipboardText", caption, false);
    ui::paint::tooltip(paste, state.selection.empty()
                                  ? "Put them in at the end (Cmd or Ctrl+V)"
                                  : "Put them in after the last selected page (Cmd or Ctrl+V)");
    if (paste.clicked) paste_pages(state);
  }
  // Puts the cursor back to the left under the two lines of text. The empty item makes ImGui count
  // the full width and the new position in the window's size.
  ImGui::SetCursorScreenPos({origin.x, origin.y + 40});
  ImGui::Dummy({kWidth, 0});
}

void radio(const char* caption, bool selected, bool enabled, std::string_view hover_text,
           const std::function<void()>& on_click) {
  ImGui::BeginDisabled(!enabled);
  // `on_click` runs at once, so code further down in the same frame already sees the new choice.
  if (ImGui::RadioButton(caption, selected) && enabled) on_click();
  ImGui::EndDisabled();
  // An ordinary hover test is false for a disabled item, and the hint that explains why it is
  // disabled would then not show. The length goes into the format because a string_view need not
  // end in a zero byte.
  if (!hover_text.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
  ui::record_widget({caption,
                     ui::WidgetRole::option,
                     enabled,
                     selected,
                     {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                      ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
}

// Needs `state.split` to be set. The options are brought in line first because pages or selection
// may have changed since the last frame; the controls then work on valid values.
void split_panel(state::ManagePages& state, ManagePagesRequests& requests) {
  keep_split_options_valid(state);
  state::SplitOptions& split = *state.split;
  const std::vector<std::uint64_t> selected = selected_page_positions(state);
  const bool can_before = !selected.empty() && selected.back() > 0;
  const bool can_bookmarks = bookmark_split_points(state).any();
  // `keep_split_options_valid` leaves `each_selected` alone, so the choice survives a shrinking
  // selection; the sentence below then asks for more pages and the button is disabled.
  const bool can_each = selected.size() >= 2;

  const ImVec2 min = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({min.x + 16, min.y + 12});
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, 6});
  ImGui::AlignTextToFramePadding();
  ImGui::PushStyleColor(ImGuiCol_Text, kTitle);
  ImGui::TextUnformatted("Split into files");
  ImGui::PopStyleColor();
  ImGui::SameLine();
  // No flag of its own: this choice is what remains when the other three are off.
  const bool every = !split.before_selected && !split.at_bookmarks && !split.each_selected;
  auto clear_choices = [&] {
    split.before_selected = split.at_bookmarks = split.each_selected = false;
  };
  radio("Every", every, true, "", clear_choices);
  ImGui::SameLine();
  ImGui::SetNextItemWidth(90);
  // Edited in a copy and clamped on the way back, so typing 12 with 5 pages stores 5 and 0 stores
  // 1. Changing the number also picks this choice.
  std::uint64_t n = split.every;
  const std::uint64_t step = 1;
  if (ImGui::InputScalar("##every", ImGuiDataType_U64, &n, &step, &step)) {
    split.every = std::clamp<std::uint64_t>(n, 1, std::max<std::size_t>(state.pages.size(), 1));
    clear_choices();
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Pages in each file");
  ImGui::SameLine();
  ImGui::TextUnformatted("pages");
  ImGui::SameLine();
  radio("Before each selected page",
        split.before_selected && !split.at_bookmarks && !split.each_selected, can_before,
        can_before ? "" : "Select the pages each new file starts with", [&] {
          split.before_selected = true;
          split.at_bookmarks = split.each_selected = false;
        });
  ImGui::SameLine();
  radio("At each bookmark", split.at_bookmarks && !split.each_selected, can_bookmarks,
        can_bookmarks ? "A file for each top level bookmark, named by it"
                      : "This PDF has no bookmarks to split at",
        [&] {
          // `before_selected` may stay set here: `split_ranges` looks at it only after the
          // bookmarks. The radio buttons test the flags in the same order, so one shows as chosen.
          split.at_bookmarks = true;
          split.each_selected = false;
        });
  ImGui::SameLine();
  radio("Each selected page", split.each_selected, can_each,
        can_each ? "A file for each selected page, the others left out"
                 : "Select the pages to save, two or more",
        [&] { split.each_selected = true; });

  // Worked out after the controls, so the sentence, the button's count and the request all reflect
  // a choice made in this same frame.
  const std::vector<PageRange> ranges = split_ranges(state);
  const std::size_t m = ranges.size();
  std::string sentence;
  if (m > 1) {
    const std::string count = std::to_string(m);
    if (split.each_selected) {
      sentence = "Makes " + count +
                 " PDFs, in a folder you choose, one for each selected page, "
                 "named by its page. This document is not changed.";
    } else if (split.at_bookmarks) {
      sentence = "Makes " + count +
                 " PDFs, in a folder you choose, each named by its bookmark. "
                 "This document is not changed.";
    } else {
      sentence = "Makes " + count +
                 " PDFs, in a folder you choose, each named by its pages. "
                 "This document is not changed.";
    }
  } else {
    sentence = split.each_selected ? "Select two or more pages to save each as its own file."
                                   : "That makes one file, the same as this one.";
  }
  const ImVec2 row = ImGui::GetCursorScreenPos();
  text(*ImGui::GetWindowDrawList(), {row.x, row.y + 10}, sentence, 11, kHint);
  const std::string caption = m < 2 ? "Save files" : "Save " + std::to_string(m) + " files";
  // The button's width has to be known before it is drawn, to place its right edge 16 inside the
  // panel's.
  const float button = ui::paint::text_size(caption, 12.5f).x + 54;
  ImGui::SetCursorScreenPos({min.x + kWidth - 16 - button, row.y});
  ImGui::BeginDisabled(m < 2);
  // A single range would only repeat the whole document or one page, so it takes two to save. The
  // request gets its own copy of the ranges, which are local to this frame.
  if (ui::primary_button("ArrowsSplit", caption).clicked && m >= 2) requests.split = ranges;
  ImGui::EndDisabled();
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  // After `EndGroup` the whole group counts as the last item, so its lower edge gives the panel's
  // height. The 12 matches the margin at the top.
  const ImVec2 max{min.x + kWidth, ImGui::GetItemRectMax().y + 12};
  // Drawn last because the height is known only now; being an outline, it does not cover the
  // controls.
  ImGui::GetWindowDrawList()->AddRect(min, max, kBorder, 8);
  ImGui::SetCursorScreenPos({min.x, max.y});
  ImGui::Dummy({kWidth, 0});
}

// The last removal's sentence with its Undo, from `x` on the selection row.
void removal_line(state::ManagePages& state, float x, float top) {
  // `last_removal` is read only past this test.
  if (!can_undo_removal(state)) return;
  const std::string& sentence = state.last_removal->sentence;
  const ImVec2 extent = ui::paint::text_size(sentence, 12);
  text(*ImGui::GetWindowDrawList(), {x, top + (kPillHeight - extent.y) / 2}, sentence, 12,
       kSecondary);
  ImGui::SetCursorScreenPos({x + extent.x + 8, top});
  const ui::Interaction undo = ui::icon_text_button("ArrowCounterClockwise", "Undo", false);
  ui::paint::tooltip(undo, "Put the pages back where they were");
  // Comes last because `sentence` refers into `last_removal`, which undoing may change.
  if (undo.clicked) undo_removal(state);
}

// The selection row and the actions row keep their room while nothing is selected, so the
// grid under them never moves with the selection.
void selection_rows(state::ManagePages& state, ManagePagesRequests& requests) {
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // Taken once for the whole row. Select all and Clear act on the state at once, but the count,
  // captions and actions of this frame still go by this list.
  const std::vector<std::uint64_t> selected = selected_page_positions(state);
  if (selected.empty()) {
    removal_line(state, top.x, top.y);
    // The undo line has moved the cursor, so it goes back to the top before the rows' full height
    // of 66 is reserved.
    ImGui::SetCursorScreenPos(top);
    ImGui::Dummy({kWidth, kSelectionRowsHeight});
    return;
  }
  const std::uint64_t n = selected.size();
  const std::uint64_t total = state.pages.size();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 6});
  const std::string count = std::to_string(n) + " of " + std::to_string(total) + " selected";
  const ImVec2 extent = ui::paint::text_size(count, 12);
  text(*ImGui::GetWindowDrawList(), {top.x, top.y + (kPillHeight - extent.y) / 2}, count, 12,
       kSecondary);
  ImGui::SetCursorScreenPos({top.x + extent.x + 10, top.y});
  if (ui::icon_text_button(std::nullopt, "Select all", false).clicked) select_all_pages(state);
  ImGui::SameLine();
  if (ui::icon_text_button(std::nullopt, "Clear", false).clicked) clear_page_selection(state);
  ImGui::SameLine();
  removal_line(state, ImGui::GetCursorScreenPos().x + 18, top.y);

  const ImVec2 origin{top.x, top.y + kPillHeight + 6};
  RightToLeft row(origin.x + kWidth, origin.y);
  // Removing and cutting are both barred when the selection is the whole list: 5 of 5 selected
  // disables them, 4 of 5 does not.
  const bool keeps_one = n < total;
  const std::string remove = n == 1 ? "Remove 1 page" : "Remove " + std::to_string(n) + " pages";
  struct Action {
    const char* icon;
    std::string caption;
    const char* hover;
    bool enabled;
    std::function<void()> run;
  };
  // Listed from right to left, as `RightToLeft` places them: the first entry stands at the right
  // edge. The closures refer to locals of this function, so they must not outlive it.
  const std::vector<Action> actions = {
      {"Trash", remove, keeps_one ? "" : kKeepOnePage, keeps_one,
       [&] { remove_selected_pages(state); }},
      {"Export", "Save as new PDF",
       "Save the selected pages as their own PDF, with your marks. This document keeps them.", true,
       [&] { requests.save_as_new = selected; }},
      {"ArrowsLeftRight", "Replace",
       "Swap the selected pages for the pages of another PDF, from its first", true,
       [&] { requests.replace = true; }},
      {"Files", "Duplicate", "Copy the selected pages in after themselves", true,
       [&] { duplicate_selected_pages(state); }},
      {"Copy", "Copy", "Copy the selected pages, to paste somewhere else (Cmd or Ctrl+C)", true,
       [&] { copy_selected_pages(state); }},
      {"Scissors", "Cut",
       keeps_one ? "Take the selected pages out, to paste somewhere else (Cmd or Ctrl+X)"
                 : kKeepOnePage,
       keeps_one, [&] { cut_selected_pages(state); }},
      {"ArrowClockwise", "Rotate right", "", true, [&] { rotate_selected_pages(state, 1); }},
      {"ArrowCounterClockwise", "Rotate left", "", true, [&] { rotate_selected_pages(state, -1); }},
  };
  // The press is only noted while the row is drawn. The action runs once the style is popped and
  // the room reserved, so a change of the pages cannot disturb the layout half way.
  std::optional<std::size_t> pressed;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    row.next(pill_width(actions[i].caption));
    if (action_button(actions[i].icon, actions[i].caption, actions[i].hover, actions[i].enabled))
      pressed = i;
  }
  ImGui::PopStyleVar();
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({kWidth, kSelectionRowsHeight});
  if (pressed) actions[*pressed].run();
}

// [SECTION] The grid of page tiles

struct TileSpot {
  ImVec2 min;
  ImVec2 max;
};

// Starts from 612 by 792 and keeps that when the source index is outside the document's pages. An
// odd number of quarter turns swaps the sides, giving 792 by 612. Neither side is returned below
// 1, as `shown_page_size` divides by both.
ImVec2 page_size(const pdfedit::PageEntry& entry, const state::Document& document) {
  ImVec2 size{612, 792};
  if (const auto* blank = std::get_if<pdfedit::Blank>(&entry.origin)) {
    size = {blank->width, blank->height};
  } else {
    const std::uint64_t index = std::get<pdfedit::FilePage>(entry.origin).index;
    if (index < document.source_pages.size())
      size = {document.source_pages[index].width, document.source_pages[index].height};
  }
  if (entry.quarter_turns % 2) std::swap(size.x, size.y);
  return {std::max(size.x, 1.0f), std::max(size.y, 1.0f)};
}

// The page's size in its tile: as large as fits the room above the tile's number row.
ImVec2 shown_page_size(const pdfedit::PageEntry& entry, const state::Document& document) {
  const ImVec2 size = page_size(entry, document);
  // The smaller scale wins, so both sides fit. For 612 by 792 the factors are 122 / 612 = 0.199
  // and 156 / 792 = 0.197, and the page shows about 120.5 by 156.
  const float scale = std::min(kPageRoomWidth / size.x, kPageRoomHeight / size.y);
  return {size.x * scale, size.y * scale};
}

// The page whose marks a page of the window gets at Apply: a copy (or a copy of one) those of
// the page it was made from.
std::uint64_t marks_source(const state::ManagePages& state, std::uint64_t key) {
  // Follows the copies back one step at a time: with 9 copied from 7 and 7 from 3, key 9 leads to
  // 3. A key that is no copy returns as it is. The step limit ends the loop even if the entries
  // formed a ring.
  for (std::size_t steps = 0; steps <= state.copies.size(); ++steps) {
    const auto copy = std::find_if(state.copies.begin(), state.copies.end(),
                                   [&](const state::PageCopy& c) { return c.new_key == key; });
    if (copy == state.copies.end()) break;
    key = copy->source_key;
  }
  return key;
}

void paint_tile(ImDrawList& painter, const state::ManagePages& state, std::uint64_t p,
                const state::Document& document, ImVec2 min, ImVec2 max, bool hovered,
                const TileMarksPainter& tile_marks, const std::string& caption) {
  // Painted from the back to the front: tile, page, picture, marks, page frame, number, check and
  // drag tint. Moving a step changes what covers what.
  const pdfedit::PageEntry& entry = state.pages[p];
  const bool selected = state.selection.count(entry.page_key) > 0;
  painter.AddRectFilled(min, max, kWhite, 8);
  painter.AddRect(min, max, selected ? kAccent : kBorder, 8, 0, selected ? 2.0f : 1.0f);

  const ImVec2 area_min{min.x + kPageInset, min.y + kPageInset};
  const ImVec2 shown = shown_page_size(entry, document);
  // From a whole screen pixel, so that the picture maps one to one onto the screen.
  const ImVec2 page_min = on_whole_pixel(
      {area_min.x + (kPageRoomWidth - shown.x) / 2, area_min.y + (kPageRoomHeight - shown.y) / 2});
  const ImVec2 page_max{page_min.x + shown.x, page_min.y + shown.y};
  painter.AddRectFilled(page_min, page_max, kWhite);
  auto picture = state.thumbnails.find(entry.page_key);
  const bool blank = std::holds_alternative<pdfedit::Blank>(entry.origin);
  // A picture made for another rotation is passed over: after a turn the page's sides are swapped
  // and the old picture would be stretched into them. Until a new one is there, the dots stand in.
  if (picture != state.thumbnails.end() && picture->second.rotation == entry.quarter_turns &&
      picture->second.texture) {
    painter.AddImage(picture->second.texture, page_min, page_max);
  } else if (!blank) {
    // A blank page has no picture to wait for; its label is painted further down, over any marks.
    if (document.failed_pages.count(entry.page_key)) {
      centred_text(painter, page_min, page_max, "Could not show", 10, kFaint);
    } else {
      centred_text(painter, page_min, page_max, "...", 12, kFaint);
    }
  }
  if (tile_marks) {
    // The scale is the shown width over the page's own, with the divisor kept at 1 or more. The
    // clip keeps marks that reach past the page inside its rectangle, and has to be popped before
    // the frame is drawn.
    const state::PageGeometry geometry = state::entry_geometry(document, entry);
    painter.PushClipRect(page_min, page_max, true);
    tile_marks(painter, marks_source(state, entry.page_key), geometry, page_min,
               shown.x / std::max(geometry.width, 1.0f));
    painter.PopClipRect();
  }
  painter.AddRect(page_min, page_max, kPageFrame);
  if (blank) centred_text(painter, page_min, page_max, "Blank page", 10, kFaint);

  const ImVec2 handle{min.x + 18, max.y - 15};
  ui::paint_icon(painter, {handle.x - 5, handle.y - 5}, {handle.x + 5, handle.y + 5},
                 "DotsSixVertical", kFaint, false);
  // "4", or "iv (4)" where the file labels its pages.
  const std::string number(std::string_view(caption).substr(std::string_view("Page ").size()));
  const ImVec2 extent = ui::paint::text_size(number, 11);
  text(painter, {min.x + 28, handle.y - extent.y / 2}, number, 11, kSecondary);

  // A selected page gets the filled check; an unselected one under the pointer gets an empty ring.
  const ImVec2 check{min.x + 18, min.y + 18};
  if (selected) {
    painter.AddCircleFilled(check, 9, kAccent);
    painter.AddCircle(check, 9, kAccent);
    ui::paint_icon(painter, {check.x - 5, check.y - 5}, {check.x + 5, check.y + 5}, "Check", kWhite,
                   false);
  } else if (hovered) {
    painter.AddCircleFilled(check, 9, kWhite);
    painter.AddCircle(check, 9, kFaint);
  }
  // Painted over everything else, in a nearly clear colour, so the dragged tile stays readable.
  if (state.drag && *state.drag == p)
    painter.AddRectFilled(min, max, ui::hex_colour(ui::palette::indigo_600, 30), 8);
}

void page_grid(bool below_grid_notice, state::ManagePages& state, ManagePagesRequests& requests,
               const state::Document& document, render::RenderQueue* queue, bool shift_held,
               const TileMarksPainter& tile_marks,
               const std::optional<std::vector<std::string>>& labels) {
  // Two more than the pages, for the add and blank tiles that follow the last page.
  const std::size_t tiles = state.pages.size() + 2;
  // The last column has no gap after it, so one gap is added to the width before dividing: (860 -
  // 11 + 16) / 166 gives 5 columns.
  const std::size_t columns = std::max<std::size_t>(
      1, static_cast<std::size_t>((kWidth - kGridInset + kTileGap) / (kTileWidth + kTileGap)));
  // Rounds up: 11 pages and the two extra tiles make 13, which take 3 rows, 632 high with their
  // gaps.
  const std::size_t rows = (tiles + columns - 1) / columns;
  const float needed = rows * kTileHeight + (rows - 1) * kTileGap;
  // One unit more than the tiles, or the child's edge cuts off the last row's bottom outline.
  // On a short screen the grid gives up height before the buttons under it leave the screen.
  const ImGuiViewport* screen = ImGui::GetMainViewport();
  const float room = screen->WorkPos.y + screen->WorkSize.y - ImGui::GetCursorScreenPos().y -
                     kBelowGrid - (below_grid_notice ? kNoticeHeight : 0);
  // Between 216, a row with its gap, and 520. Three rows need 632 and so scroll; two rows need 416
  // and get 417 where the screen has room for it.
  const float height = std::clamp(room, kTileHeight + kTileGap, kGridHeight);
  ImGui::BeginChild("manage-grid", {kWidth, std::min(height, needed + 1)}, false);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  // Also while a tile is held, so that a press on a tile's Remove button can end in a click.
  const bool grid_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  // The Remove buttons go in before their tiles, so that they take the pointer, but are painted
  // over them.
  constexpr int kTileLayer = 0;
  constexpr int kButtonLayer = 1;
  // The split has to be undone by `ChannelsMerge` before the child ends. Code that switches to the
  // button layer must switch back, or the tile would be painted there too.
  painter.ChannelsSplit(2);
  // Counts across, then down: with 5 columns, index 7 is column 2 of row 1, at 343 across and 216
  // down from the origin. The origin already includes the scrolling.
  auto spot = [&](std::size_t i) {
    const float x =
        origin.x + kGridInset + static_cast<float>(i % columns) * (kTileWidth + kTileGap);
    const float y = origin.y + static_cast<float>(i / columns) * (kTileHeight + kTileGap);
    return TileSpot{{x, y}, {x + kTileWidth, y + kTileHeight}};
  };
  std::vector<TileSpot> spots;
  std::vector<std::uint64_t> visible_keys;
  std::vector<std::uint64_t> visible_positions;
  // Removals and clicks are only noted in the loop; removing a page there would shift the places
  // still to be drawn.
  std::optional<std::uint64_t> remove_at;
  std::optional<std::uint64_t> clicked;
  for (std::uint64_t p = 0; p < state.pages.size(); ++p) {
    const TileSpot tile = spot(p);
    spots.push_back(tile);
    // The ID follows the page's key and not its place, so a tile keeps its identity in ImGui when
    // pages before it come or go.
    ImGui::PushID(static_cast<int>(state.pages[p].page_key));
    const ImVec2 button_min{tile.max.x - 18 - 11, tile.min.y + 18 - 11};
    const ImVec2 button_max{button_min.x + 22, button_min.y + 22};
    // `grid_hovered` is needed as well as the rectangle, because tiles scrolled out of the child
    // still have rectangles that the pointer may lie in.
    const bool over_tile = grid_hovered && ImRect(tile.min, tile.max).Contains(mouse);
    const bool over_button = grid_hovered && ImRect(button_min, button_max).Contains(mouse);
    const bool in_view = ImGui::IsRectVisible(tile.min, tile.max);
    // `paint_tile` cuts the length of "Page " off the front of this caption, so the two must agree
    // on that beginning.
    const std::string caption = state::page_caption(labels, p);
    if ((over_tile || over_button) && !state.drag) {
      painter.ChannelsSetCurrent(kButtonLayer);
      // The button measures 32, as the title row reserves for its like, so starting 5 outside the
      // 22 wide box centres it there.
      ImGui::SetCursorScreenPos({button_min.x - 5, button_min.y - 5});
      if (ui::large_icon_button("X", "Remove page", true).clicked) remove_at = p;
      painter.ChannelsSetCurrent(kTileLayer);
    }
    ImGui::SetCursorScreenPos(tile.min);
    // Tiles out of view are reserved too, but only those in view are painted and get their
    // pictures asked for.
    const ui::paint::Reserved r =
        ui::paint::reserve(ui::paint::widget_id("page-tile"), {kTileWidth, kTileHeight}, true);
    if (in_view) {
      paint_tile(painter, state, p, document, tile.min, tile.max, over_tile, tile_marks, caption);
      visible_keys.push_back(state.pages[p].page_key);
      visible_positions.push_back(p);
    }
    ui::record_widget({caption, ui::WidgetRole::button, true,
                       state.selection.count(state.pages[p].page_key) > 0, r.interaction.rect});
    // A press on Remove must not select the page as well. `drag` is still set in this loop when
    // the button is let go, so the end of a drag does not count as a click either.
    if (r.interaction.clicked && !remove_at && !state.drag) clicked = p;
    // Both tests speak of the last item, so no other ImGui item may come between the tile and this
    // line. ImGui reports dragging only past its threshold, which lets a slightly shaky click stay
    // a click.
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !state.drag)
      state.drag = p;
    ImGui::PopID();
  }
  const TileSpot add = spot(state.pages.size());
  ImGui::SetCursorScreenPos(add.min);
  if (ui::tile_button("Upload", "Add pages", "Add the pages of another PDF").clicked)
    requests.add_pages = true;
  const TileSpot blank = spot(state.pages.size() + 1);
  ImGui::SetCursorScreenPos(blank.min);
  if (ui::tile_button("FilePlus", "Insert blank page",
                      state.selection.empty() ? "Insert a blank page at the end"
                                              : "Insert a blank page after the last selected page")
          .clicked) {
    // Changes the list at once, after the tiles were laid out: `spots` and the visible places
    // still describe the list from before.
    insert_blank_page(state, document);
  }
  // Puts the cursor at the full height of the tiles and leaves an empty item there, which tells
  // ImGui how far the child can scroll.
  ImGui::SetCursorScreenPos({origin.x, origin.y + needed});
  ImGui::Dummy({0, 0});

  if (state.drag && ImGui::IsMousePosValid() && !spots.empty()) {
    std::uint64_t target = 0;
    // The target is the page tile whose middle is nearest the pointer, so a drop in a gap or
    // beyond the last page still has one. The add and blank tiles are not in `spots` and cannot be
    // targets.
    float best = INFINITY;
    for (std::uint64_t i = 0; i < spots.size(); ++i) {
      const float dx = (spots[i].min.x + spots[i].max.x) / 2 - mouse.x;
      const float dy = (spots[i].min.y + spots[i].max.y) / 2 - mouse.y;
      const float distance = std::sqrt(dx * dx + dy * dy);
      if (distance < best) {
        best = distance;
        target = i;
      }
    }
    const TileSpot& to = spots[target];
    // A page dragged forward gets the marker after the target, one dragged back gets it before:
    // from 1 onto 4 the line stands right of tile 4, from 4 onto 1 left of tile 1.
    const float x = *state.drag < target ? to.max.x + kTileGap / 2 : to.min.x - kTileGap / 2;
    painter.AddLine({x, to.min.y}, {x, to.max.y}, kAccent, kMarkerWidth);
    if (ImGui::IsMouseReleased(ImGuiMouseButton_Left)) move_page(state, *state.drag, target);
  } else if (state.drag && !ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
    // Reached when the pointer has no valid position or there are no page tiles: once the button
    // is up, the drag ends without a move.
    state.drag.reset();
  }
  painter.ChannelsMerge();
  ImGui::EndChild();

  // Applied only now that the child is closed and the loop is done. A removal wins over a click on
  // a tile.
  if (remove_at) {
    remove_page_at(state, *remove_at);
  } else if (clicked) {
    click_page(state, *clicked, shift_held);
  }
  if (queue) {
    // The keys were gathered while drawing, so they name the pages as this frame showed them.
    retain_requested_pages(*queue, render::RenderOwner::Manage, visible_keys);
    for (auto it = visible_positions.rbegin(); it != visible_positions.rend(); ++it) {
      // The places were gathered before a removal, a move or an inserted blank page could change
      // the list, so each is tested against its present length.
      if (*it < state.pages.size()) {
        cached_thumbnail(*queue, document, state.pages[*it], state.thumbnails, kThumbnailSide,
                         render::RenderOwner::Manage);
      }
    }
  }
}

// [SECTION] The bottom row, keys and what the requests do

void bottom_row(ManagePagesRequests& requests) {
  ImGui::Dummy({0, 10});
  ImGui::Separator();
  const std::optional<std::size_t> pressed = ui::dialog_buttons({"Apply"}, {"Cancel"});
  // The numbers run on over both lists, so Apply is 0 and Cancel is 1. An empty result equals
  // neither.
  if (pressed == 0) requests.apply = true;
  if (pressed == 1) requests.close = true;
}

// Cut, copy or paste of pages from the keyboard, at most one a frame, while no text field has
// the keyboard: there the keys belong to the text.
void clipboard_keys(state::ManagePages& state) {
  const ImGuiIO& io = ImGui::GetIO();
  if (io.WantTextInput) return;
  // Command where ImGui follows macOS habits and Ctrl elsewhere. Shift rules the shortcut out, so
  // combinations with it stay free.
  const bool command = (io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl) && !io.KeyShift;
  if (!command) return;
  // The `false` turns key repeat off: holding the keys down pastes or cuts once.
  if (ImGui::IsKeyPressed(GLFW_KEY_X, false)) {
    cut_selected_pages(state);
  } else if (ImGui::IsKeyPressed(GLFW_KEY_C, false)) {
    copy_selected_pages(state);
  } else if (ImGui::IsKeyPressed(GLFW_KEY_V, false)) {
    paste_pages(state);
  }
}

std::optional<base::SharedBytes> chosen_pdf(state::App& app, bool replace) {
  // Empty without a dialog service, after a cancel and for a file that cannot be read; the caller
  // simply stops in each case, and only the unreadable file leaves a notice.
  if (!app.desktop.dialogs) return std::nullopt;
  std::optional<std::filesystem::path> folder;
  if (app.document && app.document->path) folder = app.document->path->parent_path();
  const std::optional<std::filesystem::path> path = app.desktop.dialogs->open_file(
      {replace ? "Replace the selected pages" : "Add pages", folder, {{"PDF document", {"pdf"}}}});
  if (!path) return std::nullopt;
  auto bytes = platform::read_file(*path);
  if (!bytes) {
    app.frame.notice = "That file could not be opened.";
    return std::nullopt;
  }
  return base::share(std::move(bytes).value());
}

void add_or_replace(state::App& app, bool replace) {
  std::optional<base::SharedBytes> bytes = chosen_pdf(app, replace);
  if (!bytes) return;
  // The document takes the new pages in first. The working copy then gets entries that point at
  // them by source index, so the order cannot be turned round.
  auto added = state::insert_pages_from_pdf(*app.document, *bytes);
  if (!added) {
    app.frame.notice = added.error();
    return;
  }
  if (!replace) {
    place_added_pages(*app.dialogs.manage_pages, added->first, added->count,
                      std::move(added->items));
  } else if (auto refused = replace_selected_pages(*app.dialogs.manage_pages, added->first,
                                                   added->count, std::move(added->items))) {
    app.frame.notice = *refused;
  }
}

// Closes the window without applying anything. The pictures live inside the state, so their
// textures have to be released before the reset, while they can still be reached.
void forget(state::App& app) {
  // An empty list of pages to keep: none of this window's pages is wanted any more.
  if (app.render.render_queue)
    retain_requested_pages(*app.render.render_queue, render::RenderOwner::Manage, {});
  if (app.dialogs.manage_pages && app.desktop.shell)
    render::release_textures(app.dialogs.manage_pages->thumbnails, *app.desktop.shell);
  app.dialogs.manage_pages.reset();
}

// Adding and replacing come first and are separate tests; of saving, splitting, applying and
// closing at most one runs, in that order. Applying therefore wins when the same frame also asks
// to close.
void carry_out(state::App& app, const ManagePagesRequests& requests) {
  if (requests.add_pages) add_or_replace(app, false);
  if (requests.replace && app.dialogs.manage_pages) add_or_replace(app, true);
  if (requests.save_as_new) {
    if (app.desktop.dialogs) export_pages(app, *app.desktop.dialogs, *requests.save_as_new);
  } else if (requests.split) {
    if (app.desktop.dialogs) split_pages(app, *app.desktop.dialogs, *requests.split);
  } else if (requests.apply) {
    apply_manage_pages(app);
  } else if (requests.close) {
    forget(app);
  }
}

}  // namespace

// [SECTION] manage_pages_window, show_manage_pages

void manage_pages_window(state::ManagePages& state, ManagePagesRequests& requests,
                         const state::Document& document, render::RenderQueue* queue,
                         bool shift_held, std::optional<std::string>& notice,
                         const TileMarksPainter& tile_marks,
                         const std::optional<std::vector<std::string>>& labels) {
  // Takes what it needs as arguments rather than the App, and leaves requests for the caller. The
  // split button sits in this first row, so a panel opened by it shows in the same frame.
  title_row(state, requests);
  ImGui::Dummy({0, 8});
  if (state.split) {
    split_panel(state, requests);
    ImGui::Dummy({0, 6});
  }
  selection_rows(state, requests);
  ImGui::Dummy({0, 6});
  // The grid is told beforehand that a notice will follow, so it can give up 36 of its height for
  // it on a short screen.
  page_grid(notice.has_value(), state, requests, document, queue, shift_held, tile_marks, labels);
  // The window's backdrop covers the notice bar, so what the window's own actions have to say
  // is said here too.
  if (notice) {
    ImGui::Dummy({0, 6});
    ui::notice_line(notice);
  }
  bottom_row(requests);
}

void show_manage_pages(state::App& app, const TileMarksPainter& tile_marks) {
  // Meant to be called each frame: the window is open exactly as long as this state exists and a
  // document is there.
  if (!app.dialogs.manage_pages || !app.document) return;
  // Handled before drawing, so the frame already shows the pages as the keys left them.
  clipboard_keys(*app.dialogs.manage_pages);

  ManagePagesRequests requests;
  // The popup follows the state: it is opened when the state exists and ImGui does not have it
  // open yet.
  if (!ImGui::IsPopupOpen(kWindowId)) ImGui::OpenPopup(kWindowId);
  const float tallest = ui::place_growing_window(kWindowId);
  // Counts for the next window begun, so it must stay ahead of `BeginPopupModal`. The window sizes
  // itself to its content, and this limits its height.
  ImGui::SetNextWindowSizeConstraints({0, 0}, {FLT_MAX, tallest});
  ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, ui::hex_colour(ui::palette::black, 100));
  ImGui::PushStyleColor(ImGuiCol_PopupBg, kWhite);
  const bool shown =
      ImGui::BeginPopupModal(kWindowId, nullptr,
                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
  // Outside the test of `shown`, so both colours are popped in either case and ImGui's style stack
  // stays balanced.
  ImGui::PopStyleColor(2);
  if (shown) {
    forget_other_density(app.dialogs.manage_pages->thumbnails, app.render.manage_thumbnails_density,
                         app.desktop.shell);
    const std::optional<std::vector<std::string>>& labels = state::page_label_texts(*app.document);
    manage_pages_window(*app.dialogs.manage_pages, requests, *app.document,
                        app.render.render_queue ? &*app.render.render_queue : nullptr,
                        ImGui::GetIO().KeyShift, app.frame.notice, tile_marks, labels);
    const ImVec2 min = ImGui::GetWindowPos();
    const ImVec2 max{min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y};
    // True while another modal lies on top of this one. Escape and clicks outside then belong to
    // that one and must not close this window.
    const bool own_popup_open = ImGui::GetTopMostPopupModal() != ImGui::GetCurrentWindow();
    // A modal popup does not close by itself on a click outside, so that is tested here against
    // the window's rectangle in screen coordinates.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !own_popup_open &&
        !ImRect(min, max).Contains(ImGui::GetIO().MousePos)) {
      requests.close = true;
    }
    if (!own_popup_open && ImGui::IsKeyPressed(GLFW_KEY_ESCAPE, false)) requests.close = true;
    // Runs after the whole window is drawn, as it may reset the state the drawing was reading.
    carry_out(app, requests);
    // ImGui closes the popup that is being drawn, so this has to stand before `EndPopup`. Without
    // it the popup would stay in ImGui's open list after its state is gone.
    if (!app.dialogs.manage_pages) ImGui::CloseCurrentPopup();
    // Belongs inside the branch: ImGui wants `EndPopup` only when `BeginPopupModal` returned true.
    ImGui::EndPopup();
  }
}

}  // namespace pdf::panels
