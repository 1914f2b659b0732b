/*
 * Draws the parts a dialog is built from: the button row at its foot, combo boxes and text fields
 * under small captions, headings and a red notice that can be dismissed. These are immediate-mode
 * calls that lay out at the toolkit's current cursor, paint, and report this frame's click or
 * change, so callers repeat them while the dialog is shown. The code here keeps nothing between
 * frames; chosen values, typed text and the notice live with the caller and are changed in place.
 * Button rows are measured by the same width rule that callers can query beforehand.
 */
#include "ui/dialog_widgets.hpp"

#include "ui/buttons.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <vector>

namespace ui {

namespace {

using paint::Reserved;

constexpr float kButtonHeight = 32;
constexpr float kButtonGap = 8;
constexpr float kCaptionSize = 13;

constexpr ImU32 kMainFill = hex_colour(palette::dialog_blue);
// 85 % of the main fill, as the eye sees it: premultiplied 00 51 9c d9.
constexpr ImU32 kMainFillHeld = hex_colour(palette::dialog_blue, 0xd9);
constexpr ImU32 kLightFill = hex_colour(palette::white);
constexpr ImU32 kLightFillHeld = hex_colour(palette::slate_100);
constexpr ImU32 kLightBorder = hex_colour(palette::black, 38);
constexpr ImU32 kDarkText = hex_colour(palette::slate_900);
constexpr ImU32 kDisabledText = hex_colour(palette::slate_400);
constexpr ImU32 kCaptionText = hex_colour(palette::slate_600);
constexpr ImU32 kHeadingText = hex_colour(palette::slate_700);
constexpr ImU32 kTextFieldFill = hex_colour(palette::text_field);
constexpr ImU32 kQuietOutline = hex_colour(palette::quiet_outline);
constexpr ImU32 kSelectionOutline = hex_colour(palette::selection_outline);

// Lives for one call of dialog_buttons. `text` is the measured size of the shown caption and
// `width` the pill's width; both stay zero until the measuring loop fills them. `caption` only
// views the caller's characters.
struct RowButton {
  std::string_view caption;
  bool is_main = false;
  bool enabled = true;
  ImVec2 text;
  float width = 0;
};

void paint_row_button(const RowButton& b, const Reserved& r) {
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const bool held = r.interaction.held;
  const bool blue = b.is_main && b.enabled;
  if (blue) {
    paint::fill(painter, r, held ? kMainFillHeld : kMainFill, 4);
  } else {
    paint::fill(painter, r, held ? kLightFillHeld : kLightFill, 4);
    paint::inner_border(painter, r, kLightBorder, 4);
  }
  // In the light branch a main button can only be a disabled one, so it gets the faint text while
  // the other buttons get the dark one.
  const ImU32 text = blue ? hex_colour(palette::white) : b.is_main ? kDisabledText : kDarkText;
  paint::draw_text(painter,
                   {(r.min.x + r.max.x - b.text.x) / 2, (r.min.y + r.max.y - b.text.y) / 2},
                   paint::shown_text(b.caption), kCaptionSize, text);
}

// A one-line label in our own size and colour, reserved like any item.
void label(std::string_view text, float size, ImU32 colour, ImFont* font = nullptr) {
  const ImVec2 extent = paint::text_size(text, size, font);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  // Read before ItemSize, which moves the cursor on to the next line.
  const ImVec2 at = window->DC.CursorPos;
  ImGui::ItemSize(extent);
  if (window->SkipItems) return;
  if (ImGui::ItemAdd({at, {at.x + extent.x, at.y + extent.y}}, 0)) {
    paint::draw_text(*window->DrawList, at, text, size, colour, font);
  }
}

// Moves the cursor without adding an item, so no item spacing is added and the last item's
// rectangle stays as it was.
void add_space(float height) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  window->DC.CursorPos.y += height;
}

// 20 units of padding on either side, but at least 96 in all: text 30 wide gives 96, text 80 wide
// gives 120.
float button_width(ImVec2 text) { return std::max(text.x + 40, 96.0f); }

}  // namespace

float dialog_buttons_width(std::initializer_list<std::string_view> captions) {
  // The count is raised to at least 1 before subtracting, since 0 - 1 would wrap round in
  // std::size_t; an empty list gives width 0. Captions 30 and 80 wide give 8 + 96 + 120 = 224.
  float width = kButtonGap * static_cast<float>(std::max<std::size_t>(captions.size(), 1) - 1);
  for (std::string_view caption : captions)
    width += button_width(paint::text_size(paint::shown_text(caption), kCaptionSize));
  return width;
}

std::optional<std::size_t> dialog_buttons(MainButton main,
                                          std::span<const std::string_view> others) {
  add_space(20);

  std::vector<RowButton> buttons;
  buttons.reserve(others.size() + 1);
  // The main button takes index 0 and the others follow in order, so an index in this vector is
  // already the value to return.
  buttons.push_back({main.caption, true, main.enabled, {}, 0});
  for (std::string_view caption : others) buttons.push_back({caption, false, true, {}, 0});
  for (RowButton& b : buttons) {
    b.text = paint::text_size(paint::shown_text(b.caption), kCaptionSize);
    b.width = button_width(b.text);
  }

  // The toolkit lays out left to right only: place the buttons from the right
  // edge inwards, last caption first, then reserve the row as one item.
  // A row wider than the space left widens the region (an auto-sized dialog
  // grows to fit) rather than running off its left edge.
  float row_width = kButtonGap * static_cast<float>(buttons.size() - 1);
  for (const RowButton& b : buttons) row_width += b.width;
  row_width = std::max(row_width, ImGui::GetContentRegionAvail().x);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 row_start = window->DC.CursorPos;
  float right = row_start.x + row_width;
  std::optional<std::size_t> result;
  ImGui::PushID("dialog-buttons");
  // `n` is tested and then lowered, so the unsigned index ends cleanly after 0. With widths 96 and
  // 120 in a row of 300, the last button starts at 180 and the main one at 300 - 120 - 8 - 96 =
  // 76.
  for (std::size_t n = buttons.size(); n-- > 0;) {
    const RowButton& b = buttons[n];
    right -= b.width;
    ImGui::SetCursorScreenPos({right, row_start.y});
    const Reserved r =
        paint::reserve(paint::widget_id(b.caption), {b.width, kButtonHeight}, b.enabled);
    if (r.visible) paint_row_button(b, r);
    record_widget({std::string(paint::shown_text(b.caption)), WidgetRole::button, b.enabled, false,
                   r.interaction.rect});
    if (r.interaction.clicked && b.enabled) result = n;
    right -= kButtonGap;
  }
  ImGui::PopID();
  // Back to the row's start, so that the layout advances by one row of the full width, wherever
  // the separate buttons left the cursor.
  ImGui::SetCursorScreenPos(row_start);
  ImGui::ItemSize(ImVec2{row_width, kButtonHeight});
  return result;
}

std::optional<std::size_t> dialog_buttons(MainButton main,
                                          std::initializer_list<std::string_view> others) {
  return dialog_buttons(main, std::span<const std::string_view>(others.begin(), others.size()));
}

bool labelled_choice(std::string_view caption, std::string& value, std::string_view identifier,
                     std::span<const std::string_view> options) {
  label(caption, 12, kCaptionText);
  // The "##" prefix hides the text and leaves it as identity only, so two boxes may share a
  // caption if their identifiers differ.
  const std::string id = "##" + std::string(identifier);
  bool changed = false;
  // The list, once open, is the current window: the frame's place and painter are kept first.
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 frame_min = ImGui::GetCursorScreenPos();
  const ImVec2 frame_max{frame_min.x + ImGui::GetContentRegionAvail().x,
                         frame_min.y + ImGui::GetFrameHeight()};
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool open = ImGui::BeginCombo(id.c_str(), value.c_str());
  const bool hovered = !open && ImGui::IsItemHovered();
  paint::outline_for_state(painter, frame_min, frame_max, ImGui::GetStyle().FrameRounding, hovered,
                           false, open);
  record_widget({std::string(caption), WidgetRole::combo_box, true, false, last_item_rect()});
  if (open) {
    for (std::size_t k = 0; k < options.size(); ++k) {
      const std::string_view option = options[k];
      const bool current = option == value;
      const std::string row(option);
      // The position keeps rows apart even when two options have the same text.
      ImGui::PushID(static_cast<int>(k));
      // Picking the option already held closes the list but reports no change. After an assignment
      // the loop goes on reading `options`, so these must not view the characters of `value`.
      if (ImGui::Selectable(row.c_str(), current) && !current) {
        value = row;
        changed = true;
      }
      ImGui::PopID();
      record_widget({row, WidgetRole::option, true, current, last_item_rect()});
    }
    ImGui::EndCombo();
  }
  return changed;
}

bool labelled_choice(std::string_view caption, std::string& value, std::string_view identifier,
                     std::initializer_list<std::string_view> options) {
  return labelled_choice(caption, value, identifier,
                         std::span<const std::string_view>(options.begin(), options.size()));
}

bool labelled_text_field(std::string_view caption, std::string& value, std::string_view hint) {
  label(caption, 12, kCaptionText);
  // The caption is also the identity: two fields with the same caption in one ID scope would
  // clash.
  const std::string id = "##" + std::string(caption);
  const std::string hint_text(hint);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::PushStyleColor(ImGuiCol_FrameBg, kTextFieldFill);
  // The imgui_stdlib overload resizes `value` as the user types, so there is no fixed length limit
  // here.
  const bool edited = ImGui::InputTextWithHint(id.c_str(), hint_text.c_str(), &value);
  ImGui::PopStyleColor();
  // White on a white card: at rest it shows by the frames' quiet outline; while typed in, by
  // the selection's.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const ImU32 outline = ImGui::IsItemActive()    ? kSelectionOutline
                        : ImGui::IsItemHovered() ? *paint::state_outline(true, false)
                                                 : kQuietOutline;
  paint::outline(*ImGui::GetWindowDrawList(), min, max, outline, ImGui::GetStyle().FrameRounding);
  record_widget({std::string(caption), WidgetRole::text_field, true, false, last_item_rect()});
  return edited;
}

bool same_line_if_room(float width) {
  // The content region's maximum is relative to the window, while item rectangles are in screen
  // coordinates, hence the added window position.
  const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
  // Relies on the last item, so call it right after that widget. With an item ending at 200,
  // spacing 8 and a right edge of 300, a width of 92 just fits and 93 starts a new row.
  if (ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width > right) return false;
  ImGui::SameLine();
  return true;
}

float choice_width(std::string_view label) {
  const std::string shown(label);
  // A square as high as a frame, the inner gap, then the label without its "##" part: 20 + 4 + 60
  // = 84. The result suits same_line_if_room.
  return ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x +
         ImGui::CalcTextSize(shown.c_str(), nullptr, true).x;
}

void section_heading(std::string_view text) {
  add_space(6);
  label(text, 13, kHeadingText, strong_font());
  record_widget({std::string(text), WidgetRole::heading, true, false, last_item_rect()});
}

void notice_line(std::optional<std::string>& notice) {
  if (!notice) return;
  constexpr float kTextSize = 12;
  constexpr float kButtonSide = 32;
  const std::string& text = *notice;
  const ImVec2 size = paint::text_size(text, kTextSize);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // As tall as the button, so both share one row; text 14 high is then drawn (32 - 14) / 2 = 9
  // below the top.
  const Reserved r = paint::reserve(paint::widget_id("notice-text"), {size.x, kButtonSide}, false);
  // Centred on the dismiss button's line.
  if (r.visible) {
    paint::draw_text(*ImGui::GetWindowDrawList(), {start.x, start.y + (kButtonSide - size.y) / 2},
                     text, kTextSize, hex_colour(palette::red_600));
  }
  ImGui::SameLine();
  // `text` refers into `notice` and dangles after the reset, so clearing comes last.
  if (large_icon_button("X", "Dismiss", true).clicked) notice.reset();
}

}  // namespace ui
