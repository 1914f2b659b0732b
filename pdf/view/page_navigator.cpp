/*
 * Draws the navigation row and turns clicks and typed text into page requests. The caller's values
 * are reached through the pointers in the state, which are followed without a null check, so they
 * must all be set. Text being typed is kept in `page_box_text` between frames and is turned into a
 * page only when the box loses focus. Page indexes are zero-based throughout; one is added for
 * display and taken off typed numbers.
 */
#include "pdf/view/page_navigator.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "base/text.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr float kTextSizePt = 12.5f;
constexpr float kItemGap = 10.0f;
constexpr ImU32 kLightText = ui::hex_colour(ui::palette::slate_200);
constexpr ImU32 kMutedText = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kWhiteText = ui::hex_colour(ui::palette::white);
// White at 18/255: faint on the dark bar.
constexpr ImU32 kFaintFill = ui::hex_colour(ui::palette::white, 18);

// An optional "+" and ASCII digits only, fitting 64 bits.
std::optional<std::uint64_t> whole_number(std::string_view text) {
  // `from_chars` does not accept a leading plus, so it is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Overflow sets the error, and the end check refuses trailing characters, so "12a" is no number
  // rather than 12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Counts the bytes that do not continue a character, so a two-byte "é" counts once.
std::size_t utf8_length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

void label(std::string_view text, ImU32 colour) {
  const ImVec2 size = ui::paint::text_size(text, kTextSizePt);
  const auto r = ui::paint::reserve(ui::paint::widget_id(text, "nav-label"), size, false);
  if (r.visible)
    ui::paint::draw_text(*ImGui::GetWindowDrawList(), r.min, text, kTextSizePt, colour);
}

// ImGui drops the character when a filter returns nonzero.
int digits_only(ImGuiInputTextCallbackData* data) {
  return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

void go_to(const NavigatorState& state, std::size_t page) { *state.scroll_to_page = page; }

// Shows the unfinished edit if there is one, else the name of the current page, so the box follows
// scrolling until the user types. Leaving the box in any way except Escape commits the edit, so a
// click elsewhere works like Enter.
void page_box(const NavigatorState& state) {
  const bool has_labels = state.labels->has_value();
  std::string shown = state.page_box_text->has_value()
                          ? **state.page_box_text
                          : page_display_name(state.current_page, *state.labels);
  ImGui::SetNextItemWidth(page_box_width(*state.labels, state.page_count));
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(kLightText));
  ImGui::PushStyleColor(ImGuiCol_FrameBg, ImGui::ColorConvertU32ToFloat4(kFaintFill));
  const bool changed = has_labels
                           ? ImGui::InputText("##page-box", &shown)
                           : ImGui::InputText("##page-box", &shown,
                                              ImGuiInputTextFlags_CallbackCharFilter, digits_only);
  ImGui::PopStyleColor(2);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ui::record_widget(
      {"Page box", ui::WidgetRole::text_field, true, false, {min.x, min.y, max.x, max.y}});
  if (ImGui::IsItemHovered()) {
    ImGui::SetTooltip("%s", has_labels ? "Type a page label or number and press Enter"
                                       : "Type a page number and press Enter");
  }
  // `shown` is rebuilt every frame, so the edit must be stored to survive until it is committed.
  if (changed) *state.page_box_text = page_box_filter(shown, has_labels);
  if (!ImGui::IsItemDeactivated()) return;
  std::optional<std::string> typed = std::move(*state.page_box_text);
  // Moving the string out leaves the optional engaged; without the reset the box would go on
  // showing the leftover instead of the current page.
  state.page_box_text->reset();
  // Nothing is stored when the box was entered and left without a change, so that asks for no
  // move.
  if (!typed || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) return;
  if (auto page = page_for_typed_text(*typed, *state.labels, state.page_count)) go_to(state, *page);
}

}  // namespace

std::string page_display_name(std::size_t index, const PageLabels& labels) {
  // A label list shorter than the document falls back to numbers: index 4 with three labels gives
  // "5".
  if (labels && index < labels->size()) return (*labels)[index];
  return std::to_string(index + 1);
}

std::string page_box_filter(std::string_view typed, bool has_labels) {
  if (has_labels) return std::string(typed);
  std::string digits;
  for (char c : typed)
    if (c >= '0' && c <= '9') digits.push_back(c);
  return digits;
}

// Labels are tried before numbers: with labels i, ii, 1, 2, typing "1" goes to index 2, while "4"
// matches no label and goes to index 3. When labels repeat, the first match wins.
std::optional<std::size_t> page_for_typed_text(std::string_view typed, const PageLabels& labels,
                                               std::size_t page_count) {
  const std::string_view text = base::trim_ascii(typed);
  const std::size_t last = page_count > 0 ? page_count - 1 : 0;
  const auto number = whole_number(text);
  if (labels) {
    // An empty entry must not match a page whose label is empty.
    if (!text.empty()) {
      for (std::size_t i = 0; i < labels->size(); ++i)
        if (base::equal_ignoring_ascii_case((*labels)[i], text)) return std::min(i, last);
    }
    // Limited while still 64 bits wide, so a huge number becomes the last page before the cast can
    // cut it.
    if (number && *number >= 1)
      return static_cast<std::size_t>(std::min<std::uint64_t>(*number - 1, last));
  }
  if (!number || page_count == 0) return std::nullopt;
  // Zero means the first page; it has to be caught here because the subtraction below would wrap
  // round.
  if (*number == 0) return 0;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*number, page_count) - 1);
}

// Allows 8 pixels a character and one character to spare: 120 pages without labels give (3 + 1) ×
// 8 = 32.
float page_box_width(const PageLabels& labels, std::size_t page_count) {
  std::size_t longest = 0;
  if (labels)
    for (const auto& text : *labels) longest = std::max(longest, utf8_length(text));
  const std::size_t digits = std::to_string(page_count).size();
  return static_cast<float>(std::max(longest, digits) + 1) * 8.0f;
}

bool page_nav_button(std::string_view caption, bool enabled) {
  const ImVec2 text = ui::paint::text_size(caption, kTextSizePt);
  // The caption gets 8 pixels of room on each side and 4 above and below, but the button never
  // shrinks below 52 × 30.
  const ImVec2 size{std::max(52.0f, text.x + 16.0f), std::max(30.0f, text.y + 8.0f)};
  const auto r = ui::paint::reserve(ui::paint::widget_id(caption, "page-nav"), size, enabled);
  if (r.visible) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    ui::paint::fill(painter, r, kFaintFill, 6);
    const ImVec2 at{(r.min.x + r.max.x - text.x) / 2, (r.min.y + r.max.y - text.y) / 2};
    ui::paint::draw_text(painter, at, caption, kTextSizePt, enabled ? kWhiteText : kMutedText);
  }
  ui::record_widget(
      {std::string(caption), ui::WidgetRole::button, enabled, false, r.interaction.rect});
  return enabled && r.interaction.clicked;
}

// Lays the items out left to right, with `next_item` before each one after the first. The Back and
// Forward pills appear only when they lead somewhere, and both work on the `current` read at the
// start of the frame.
void page_navigator(const NavigatorState& state) {
  const PageLabels& labels = *state.labels;
  const std::size_t current = state.current_page;
  const std::size_t count = state.page_count;
  auto next_item = [] { ImGui::SameLine(0, kItemGap); };

  // Being disabled on the first page also keeps `current - 1` from wrapping.
  if (page_nav_button("Prev", current > 0)) go_to(state, current - 1);
  next_item();
  label("Page", kLightText);
  next_item();
  page_box(state);
  next_item();
  label(labels ? "(" + std::to_string(current + 1) + " of " + std::to_string(count) + ")"
               : "of " + std::to_string(count),
        kLightText);
  next_item();
  // Adding to `current` rather than subtracting from `count` keeps this right when there are no
  // pages.
  if (page_nav_button("Next", current + 1 < count)) go_to(state, current + 1);

  // A history entry past the last page (pages were removed since) is not offered.
  auto offered = [&](const std::optional<std::size_t>& page) {
    return page && *page != current && *page < count;
  };
  if (offered(*state.jump_back)) {
    // Copied out because the click handler empties the optional before the page is used.
    const std::size_t page = **state.jump_back;
    next_item();
    if (ui::accent_pill_button("Back to page " + page_display_name(page, labels),
                               "Back to where you were before the jump")) {
      // Back and Forward trade places: on index 8 with `jump_back` at 2, a click empties
      // `jump_back`, sets `jump_forward` to 8 and requests 2.
      state.jump_back->reset();
      *state.jump_forward = current;
      *state.jump_from_history = true;
      go_to(state, page);
    }
  }
  // In the frame of a Back click `jump_forward` equals `current`, so Forward is not offered until
  // the view has moved.
  if (offered(*state.jump_forward)) {
    const std::size_t page = **state.jump_forward;
    next_item();
    if (ui::accent_pill_button("Forward to page " + page_display_name(page, labels),
                               "Forward to the page you went back from")) {
      *state.jump_back = current;
      state.jump_forward->reset();
      *state.jump_from_history = true;
      go_to(state, page);
    }
  }
}

}  // namespace pdf::view
