/*
 * Draws the buttons and chips with Dear ImGui and tells the caller what the pointer does to them.
 * Those painted by hand share one path: measure the caption, reserve a rectangle, paint it if
 * visible in colours that depend on the interaction, then record the widget and return the
 * interaction. The framed ones go through `framed_button`, which restyles ImGui's own button for
 * one call. Nothing is remembered here between frames, so the caller passes states such as
 * `selected` each time.
 */
#include "ui/buttons.hpp"

#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/type_sizes.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace ui {

namespace {

using paint::Reserved;

// The palette's colours are turned into ImGui's packed form once, at compile time.
constexpr ImU32 white = hex_colour(palette::white);
constexpr ImU32 slate_900 = hex_colour(palette::slate_900);
constexpr ImU32 slate_700 = hex_colour(palette::slate_700);
constexpr ImU32 slate_600 = hex_colour(palette::slate_600);
constexpr ImU32 slate_500 = hex_colour(palette::slate_500);
constexpr ImU32 slate_400 = hex_colour(palette::slate_400);
constexpr ImU32 slate_300 = hex_colour(palette::slate_300);
constexpr ImU32 slate_200 = hex_colour(palette::slate_200);
constexpr ImU32 slate_100 = hex_colour(palette::slate_100);
constexpr ImU32 slate_50 = hex_colour(palette::slate_50);
constexpr ImU32 indigo_500 = hex_colour(palette::indigo_500);
constexpr ImU32 indigo_600 = hex_colour(palette::indigo_600);
constexpr ImU32 indigo_700 = hex_colour(palette::indigo_700);
constexpr ImU32 indigo_100 = hex_colour(palette::indigo_100);
constexpr ImU32 indigo_50 = hex_colour(palette::indigo_50);

// Asked for anew at each use, because the draw list belongs to whichever window is current.
ImDrawList& painter() { return *ImGui::GetWindowDrawList(); }

float centre_y(const Reserved& r) { return (r.min.y + r.max.y) / 2; }

// An icon in the square of side `side` whose top-left corner is `top_left`.
void icon_at(std::string_view name, ImVec2 top_left, float side, ImU32 colour, bool coloured) {
  paint_icon(painter(), top_left, {top_left.x + side, top_left.y + side}, name, colour, coloured);
}

// An icon in a square centred on `centre`.
void icon_centred(std::string_view name, ImVec2 centre, float side, ImU32 colour, bool coloured) {
  icon_at(name, {centre.x - side / 2, centre.y - side / 2}, side, colour, coloured);
}

// A caption whose left edge is `left` units into the rectangle, centred vertically.
void caption_at(const Reserved& r, float left, std::string_view text, ImVec2 size, ImU32 colour,
                float font_size) {
  // `size` has to be measured at the same `font_size`; only its height matters here, as the left
  // edge is given.
  paint::draw_text(painter(), {r.min.x + left, centre_y(r) - size.y / 2}, text, font_size, colour);
}

// `size` has to be that of `text` at `font_size`, or the caption sits off centre.
void caption_centred(ImVec2 centre, std::string_view text, ImVec2 size, ImU32 colour,
                     float font_size) {
  paint::draw_text(painter(), {centre.x - size.x / 2, centre.y - size.y / 2}, text, font_size,
                   colour);
}

// Callers do this outside their check of `visible`, so a widget that was not painted is recorded
// as well.
void record(std::string_view label, WidgetRole role, bool enabled, bool selected,
            const Interaction& interaction) {
  record_widget({std::string(label), role, enabled, selected, interaction.rect});
}

// The three icon-only buttons differ only in size and background.
enum class IconButtonKind { small, large, header };

Interaction icon_only(IconButtonKind kind, std::string_view icon, std::string_view hover_text,
                      bool enabled) {
  const float side = kind == IconButtonKind::small ? 16 : 32;
  // With no caption to go by, the id is made from the hover text and the icon's name.
  const Reserved r = paint::reserve(paint::widget_id(hover_text, icon), {side, side}, enabled);
  const Interaction& i = r.interaction;
  if (r.visible) {
    const ImVec2 centre{(r.min.x + r.max.x) / 2, centre_y(r)};
    // Being disabled is checked first, so the pointer does not change the colour of a disabled
    // button.
    ImU32 colour = !enabled ? slate_200 : i.hovered ? slate_700 : slate_400;
    // A header button stays dark while enabled and shows the pointer by its background instead of
    // by the icon's colour.
    if (kind == IconButtonKind::header) {
      if (enabled && i.hovered) paint::fill(painter(), r, slate_100, 6);
      if (enabled) colour = slate_700;
    }
    icon_centred(icon, centre, kind == IconButtonKind::small ? 11 : 16, colour, false);
  }
  paint::tooltip(i, hover_text);
  // The hover text doubles as the recorded label, since the button shows no words.
  record(paint::shown_text(hover_text), WidgetRole::button, enabled, false, i);
  return i;
}

// Dashes start at `from`; the last one is cut short at `to`.
void dashed_line(ImDrawList& p, ImVec2 from, ImVec2 to, float dash, float gap, float width,
                 ImU32 colour) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // Two equal points have no direction, and the division below would be by zero.
  if (length <= 0) return;
  const ImVec2 unit{dx / length, dy / length};
  // With a dash of 6 and a gap of 4, a line of 13 gets dashes from 0 to 6 and from 10 to 13. The
  // sum of dash and gap must be above 0, or the loop would not end.
  for (float start = 0; start < length; start += dash + gap) {
    const float end = std::min(start + dash, length);
    p.AddLine({from.x + unit.x * start, from.y + unit.y * start},
              {from.x + unit.x * end, from.y + unit.y * end}, colour, width);
  }
}

// What may differ between framed buttons. A `min_size` of 0 in one direction sets no minimum
// there, so the caption and its padding decide.
struct FramedLook {
  std::optional<ImU32> text;  // none: the look's text colour
  ImU32 fill = white;
  std::optional<ImU32> border;
  float radius = 8;
  ImVec2 min_size;
  float font_size = 0;  // 0: the current size
  bool strong = false;
};

// The toolkit's own framed button, so that padding and the change under the
// pointer and while pressed stay the toolkit's.
Interaction framed_button(std::string_view caption, const FramedLook& look) {
  // The weight is chosen first, then the face of that weight for the wanted size.
  ImFont* font = look.strong ? strong_font() : ImGui::GetFont();
  if (look.font_size > 0) font = face_for_size(font, look.font_size);
  // `Scale` belongs to the font object, which other text shares, so the old value is kept and put
  // back at the end.
  const float scale = font->Scale;
  // Brings the face to the exact size: a face of 16 shown at 12.5 gets the scale 0.78125. This
  // comes before `PushFont`, which works out the current text size from the scale.
  if (look.font_size > 0 && font->FontSize > 0) font->Scale = look.font_size / font->FontSize;
  ImGui::PushFont(font);
  // The text colour is pushed only when the look has one, so the pushes are counted; popping
  // another number would upset ImGui's style stack.
  int colours = 0;
  if (look.text) ImGui::PushStyleColor(ImGuiCol_Text, *look.text), ++colours;
  // The fill is the button's own in every state; the state shows in the outline.
  ImGui::PushStyleColor(ImGuiCol_Button, look.fill), ++colours;
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.fill), ++colours;
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.fill), ++colours;
  ImGui::PushStyleColor(ImGuiCol_Border, look.border.value_or(0)), ++colours;
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, look.radius);
  // Without a border its width is 0 as well as its colour clear. This and the rounding are the two
  // variables popped below.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.border ? 1.0f : 0.0f);

  const std::string label(caption);
  // The last argument leaves out whatever follows "##", which ImGui takes for the id but does not
  // show.
  const ImVec2 text = ImGui::CalcTextSize(label.c_str(), nullptr, true);
  const ImVec2 padding = ImGui::GetStyle().FramePadding;
  // The caption with padding on both sides, but never below the minimum: a text 40 wide with a
  // padding of 8 needs 56, which a minimum of 52 leaves as it is.
  const ImVec2 size{std::max(text.x + 2 * padding.x, look.min_size.x),
                    std::max(text.y + 2 * padding.y, look.min_size.y)};
  Interaction i;
  i.clicked = ImGui::Button(label.c_str(), size);
  // These calls ask about the last item, so they have to follow the button before any other item
  // is added.
  i.hovered = ImGui::IsItemHovered();
  i.held = ImGui::IsItemActive();
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  i.rect = {min.x, min.y, max.x, max.y};
  paint::outline_for_state(painter(), min, max, look.radius, i.hovered, i.held);

  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(colours);
  // Put back before `PopFont`, which works out the text size again for the font it returns to;
  // that may be this same font.
  font->Scale = scale;
  ImGui::PopFont();
  record(paint::shown_text(caption), WidgetRole::button, true, false, i);
  return i;
}

}  // namespace

namespace {

// Shared by both chips, which differ in the recorded role and in whether they can be selected.
Interaction chip(std::string_view caption, std::string_view hover_text, bool selected,
                 WidgetRole role) {
  const std::string_view shown = paint::shown_text(caption);
  const ImVec2 text = paint::text_size(shown, 11);
  // The text has 10 on either side, and the corner radius of 12 is half the height, which makes
  // the ends round. The id comes from the whole caption, while only its shown part is measured and
  // drawn.
  const Reserved r = paint::reserve(paint::widget_id(caption), {text.x + 20, 24}, true);
  const Interaction& i = r.interaction;
  if (r.visible) {
    paint::fill(painter(), r, selected ? indigo_50 : white, 12);
    paint::inner_border(painter(), r,
                        selected    ? indigo_500
                        : i.hovered ? slate_300
                                    : slate_200,
                        12);
    caption_centred({(r.min.x + r.max.x) / 2, centre_y(r)}, shown, text,
                    selected ? indigo_700 : slate_500, 11);
  }
  paint::tooltip(i, hover_text);
  record(shown, role, true, selected, i);
  return i;
}

}  // namespace

// A click does not flip the chip: the caller changes its own state and passes the new `selected`
// next time.
Interaction toggle_chip(std::string_view caption, std::string_view hover_text, bool selected) {
  return chip(caption, hover_text, selected, WidgetRole::toggle);
}

// It opens no menu itself; the caller does that when the result says it was clicked.
Interaction menu_chip(std::string_view caption, std::string_view hover_text) {
  return chip(caption, hover_text, false, WidgetRole::combo_box);
}

Interaction primary_button(std::string_view icon, std::string_view caption) {
  const std::string_view shown = paint::shown_text(caption);
  const ImVec2 text = paint::text_size(shown, 12.5f);
  // The 54 are 16 before the icon, 14 for it, 8 between it and the caption and 16 after the
  // caption. That puts the caption at 38, and a text 60 wide makes a button of 114.
  const Reserved r = paint::reserve(paint::widget_id(caption), {text.x + 54, 34}, true);
  if (r.visible) {
    paint::fill(painter(), r, slate_900, 17);
    icon_at(icon, {r.min.x + 16, centre_y(r) - 7}, 14, white, false);
    caption_at(r, 38, shown, text, white, 12.5f);
  }
  record(shown, WidgetRole::button, true, false, r.interaction);
  return r.interaction;
}

Interaction icon_text_button(std::optional<std::string_view> icon, std::string_view caption,
                             bool selected, bool enabled) {
  const std::string_view shown = paint::shown_text(caption);
  const ImVec2 text = paint::text_size(shown, 12.5f);
  // With an icon the 44 are 12 + 14 + 6 + 12 and the caption starts at 32; without one, 12 on each
  // side remain.
  const Reserved r =
      paint::reserve(paint::widget_id(caption), {text.x + (icon ? 44 : 24), 30}, enabled);
  const Interaction& i = r.interaction;
  if (r.visible) {
    // Disabled goes before selected and selected before hovered, so a button that is both disabled
    // and selected looks disabled, though it is recorded as both.
    const ImU32 content = !enabled ? slate_300 : selected ? white : slate_600;
    const ImU32 background = !enabled    ? slate_50
                             : selected  ? slate_900
                             : i.hovered ? slate_200
                                         : slate_100;
    paint::fill(painter(), r, background, 15);
    // The icon asks for its own colours only on the light background of an enabled button;
    // selected or disabled, it goes with the caption.
    if (icon) icon_at(*icon, {r.min.x + 12, centre_y(r) - 7}, 14, content, enabled && !selected);
    caption_at(r, icon ? 32 : 12, shown, text, content, 12.5f);
  }
  record(shown, WidgetRole::button, enabled, selected, i);
  return i;
}

Interaction icon_button(std::string_view icon, std::string_view hover_text, bool enabled) {
  return icon_only(IconButtonKind::small, icon, hover_text, enabled);
}

Interaction large_icon_button(std::string_view icon, std::string_view hover_text, bool enabled) {
  return icon_only(IconButtonKind::large, icon, hover_text, enabled);
}

Interaction header_icon_button(std::string_view icon, std::string_view hover_text, bool enabled) {
  return icon_only(IconButtonKind::header, icon, hover_text, enabled);
}

Interaction ribbon_button(std::string_view icon, std::string_view caption,
                          std::string_view hover_text, bool selected, bool enabled,
                          bool has_drop_down) {
  const std::string_view shown = paint::shown_text(caption);
  const ImVec2 text = paint::text_size(shown, 12);
  // The caption starts at 28, after 8 of margin, 16 of icon and 4 of gap, and has 8 behind it. A
  // text 40 wide gives 76, or 90 with the arrow.
  const float width = text.x + 36 + (has_drop_down ? 14 : 0);
  const Reserved r = paint::reserve(paint::widget_id(caption, icon), {width, 32}, enabled);
  const Interaction& i = r.interaction;
  if (r.visible) {
    // Selected wins over hovered and shows on a disabled button too. With neither there is no
    // background at all.
    if (selected) {
      paint::fill(painter(), r, indigo_100, 6);
    } else if (enabled && i.hovered) {
      paint::fill(painter(), r, slate_100, 6);
    }
    icon_at(icon, {r.min.x + 8, centre_y(r) - 8}, 16, enabled ? slate_900 : slate_200, enabled);
    caption_at(r, 28, shown, text, enabled ? slate_700 : slate_200, 12);
    if (has_drop_down) {
      // The arrow's centre lies 9 behind the caption: for a text 40 wide it is at 77, so the arrow
      // spans 72.5 to 81.5 of the 90.
      icon_centred("CaretDown", {r.min.x + 28 + text.x + 9, centre_y(r)}, 9, slate_400, false);
    }
  }
  paint::tooltip(i, hover_text);
  record(shown, WidgetRole::button, enabled, selected, i);
  return i;
}

Interaction card_button(std::optional<std::string_view> icon, std::string_view title,
                        std::optional<std::string_view> description) {
  // The description is measured and drawn with this same width; if the two differed, its lines
  // would not fit the height reserved. Next to an icon the text starts at 40, which leaves 16 free
  // at the right of the 274.
  constexpr float wrap_width = 218;
  const std::string_view shown = paint::shown_text(title);
  const ImVec2 title_size = paint::text_size(shown, 13);
  const ImVec2 description_size =
      description ? paint::text_size(*description, 11.5f, nullptr, wrap_width) : ImVec2{};
  // 10 above and below, and 2 between title and description: heights of 16 and 28 give 10 + 16 +
  // 10 + 30 = 66.
  const float height = 10 + title_size.y + 10 + (description ? description_size.y + 2 : 0);
  const Reserved r = paint::reserve(paint::widget_id(title), {274, height}, true);
  const Interaction& i = r.interaction;
  if (r.visible) {
    if (i.hovered) paint::fill(painter(), r, slate_50, 8);
    if (icon) icon_at(*icon, {r.min.x + 12, r.min.y + 11}, 16, slate_700, true);
    const float left = r.min.x + (icon ? 40 : 12);
    paint::draw_text(painter(), {left, r.min.y + 10}, shown, 13, slate_900);
    if (description) {
      paint::draw_text(painter(), {left, r.min.y + 10 + title_size.y + 2}, *description, 11.5f,
                       slate_400, nullptr, wrap_width);
    }
  }
  record(shown, WidgetRole::button, true, false, i);
  return i;
}

Interaction tile_button(std::string_view icon, std::string_view caption,
                        std::string_view hover_text) {
  const std::string_view shown = paint::shown_text(caption);
  const ImVec2 text = paint::text_size(shown, 11);
  // The size is fixed, so a long caption does not widen the tile.
  const Reserved r = paint::reserve(paint::widget_id(caption, icon), {150, 200}, true);
  const Interaction& i = r.interaction;
  if (r.visible) {
    const ImU32 content = i.hovered ? slate_700 : slate_400;
    // In order around the rectangle from the top left, so that neighbours in the list share a
    // side; `% 4` joins the last corner to the first.
    const ImVec2 corners[] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
    for (int side = 0; side < 4; ++side) {
      // The pattern repeats every 10, so a side of 150 gets 15 dashes, the last from 140 to 146,
      // and one of 200 gets 20.
      dashed_line(painter(), corners[side], corners[(side + 1) % 4], 6, 4, 1.5f, slate_200);
    }
    const ImVec2 centre{(r.min.x + r.max.x) / 2, centre_y(r)};
    // Icon and caption are centred 12 above and 12 below the middle, so the icon, 18 high, ends 3
    // above it.
    icon_centred(icon, {centre.x, centre.y - 12}, 18, content, false);
    caption_centred({centre.x, centre.y + 12}, shown, text, content, 11);
  }
  paint::tooltip(i, hover_text);
  record(shown, WidgetRole::button, true, false, i);
  return i;
}

// With no font size given, it keeps the current size and changes only to the strong face.
Interaction filled_button(std::string_view caption) {
  return framed_button(caption, {.text = white,
                                 .fill = indigo_600,
                                 .border = std::nullopt,
                                 .radius = 8,
                                 .min_size = {0, 32},
                                 .strong = true});
}

// A `font_size` of 0 keeps the current size. The text colour is left to the current style, and the
// button is at least 32 high whatever the size.
Interaction plain_button(std::string_view caption, float font_size) {
  return framed_button(caption, {.text = std::nullopt,
                                 .fill = white,
                                 .border = slate_200,
                                 .radius = 8,
                                 .min_size = {0, 32},
                                 .font_size = font_size});
}

bool accent_pill_button(std::string_view caption, std::string_view hover_text) {
  const Interaction i = framed_button(caption, {.text = indigo_700,
                                                .fill = indigo_50,
                                                .border = std::nullopt,
                                                .radius = 16,
                                                .min_size = {52, 30},
                                                .font_size = 12.5f});
  // By now `framed_button` has put back font and colours, so the hover text does not take on the
  // pill's look.
  paint::tooltip(i, hover_text);
  return i.clicked;
}

}  // namespace ui
