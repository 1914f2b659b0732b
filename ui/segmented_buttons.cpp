/*
 * Draws a row of equally wide segments on one rounded strip and returns the index of the one
 * clicked in this frame. The strip's space is reserved first; then each segment in turn is
 * registered with ImGui, tested for a click, given its background and handed to draw_label for its
 * icon or text. No selection is kept here: the caller passes `selected` in on every call and acts
 * on the returned index.
 */
#include "ui/segmented_buttons.hpp"

#include <imgui_internal.h>

#include "ui/icons.hpp"
#include "ui/pixel_lines.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace ui {
namespace {

constexpr float kInset = 2;
constexpr float kDividerGap = 7;

void draw_label(ImDrawList& painter, const SegmentLabel& label, ImVec2 min, ImVec2 max) {
  const ImVec2 centre{(min.x + max.x) / 2, (min.y + max.y) / 2};
  const ImU32 ink = hex_colour(palette::slate_700);
  // An icon gets a fixed square of 15 units about the centre, whatever the segment's width.
  if (const auto* icon = std::get_if<SegmentIcon>(&label)) {
    paint_icon(painter, {centre.x - 7.5f, centre.y - 7.5f}, {centre.x + 7.5f, centre.y + 7.5f},
               icon->name, ink, false);
    return;
  }
  const auto& text = std::get<SegmentText>(label);
  const float size = text.size.value_or(ImGui::GetFontSize());
  const ImVec2 extent = paint::text_size(text.text, size, text.font);
  const ImVec2 at{centre.x - extent.x / 2, centre.y - extent.y / 2};
  const ImU32 colour = text.colour.value_or(ink);
  paint::draw_text(painter, at, text.text, size, colour, text.font);
  if (text.underline) {
    painter.AddLine({at.x, at.y + extent.y - 1}, {at.x + extent.x, at.y + extent.y - 1}, colour);
  }
}

}  // namespace

std::optional<std::size_t> segmented_buttons(std::vector<Segment> segments, float width) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 left_top = window->DC.CursorPos;
  const ImVec2 strip_size{width * static_cast<float>(segments.size()), SEGMENT_STRIP_HEIGHT};
  // Moves the layout cursor past the whole row at once, which is why `left_top` is read before it.
  // The segments below call only ItemAdd and leave the layout alone.
  ImGui::ItemSize(strip_size);
  if (window->SkipItems) return std::nullopt;

  ImDrawList& painter = *ImGui::GetWindowDrawList();
  painter.AddRectFilled(left_top, {left_top.x + strip_size.x, left_top.y + strip_size.y},
                        hex_colour(palette::slate_100), 6);
  std::optional<std::size_t> clicked;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const Segment& segment = segments[i];
    const ImVec2 min{left_top.x + width * static_cast<float>(i), left_top.y};
    const ImVec2 max{min.x + width, min.y + SEGMENT_STRIP_HEIGHT};
    // Under the caller's ID scope, so two rows with the same hover texts stay apart.
    ImGui::PushID("segment");
    // The hover text is the segment's identity, so it must differ within a row.
    const ImGuiID id = ImGui::GetID(segment.hover.c_str());
    ImGui::PopID();
    const ImRect bb(min, max);
    Interaction interaction;
    interaction.rect = {min.x, min.y, max.x, max.y};
    // A segment that ItemAdd reports as clipped skips the button logic but is still painted and
    // recorded.
    if (ImGui::ItemAdd(bb, id)) {
      interaction.clicked = ImGui::ButtonBehavior(bb, id, &interaction.hovered, &interaction.held);
    }
    const ImVec2 inner_min{min.x + kInset, min.y + kInset};
    const ImVec2 inner_max{max.x - kInset, max.y - kInset};
    if (segment.selected) {
      painter.AddRectFilled(inner_min, inner_max, hex_colour(palette::white), 4);
      painter.AddRect({inner_min.x + 0.5f, inner_min.y + 0.5f},
                      {inner_max.x - 0.5f, inner_max.y - 0.5f}, hex_colour(palette::slate_200), 4);
    } else if (interaction.hovered) {
      painter.AddRectFilled(inner_min, inner_max, hex_colour(palette::slate_200), 4);
    } else if (i > 0 && !segments[i - 1].selected) {
      // A divider stands only between two plain segments. With the middle one of three selected,
      // neither of its edges gets one.
      paint::vertical_rule(painter, min.x, min.y + kDividerGap, max.y - kDividerGap,
                           hex_colour(palette::slate_200));
    }
    draw_label(painter, segment.label, min, max);
    paint::tooltip(interaction, segment.hover);
    record_widget({segment.hover, WidgetRole::toggle, true, segment.selected, interaction.rect});
    // The loop runs on after a click, so the remaining segments are still drawn in this frame.
    if (interaction.clicked) clicked = i;
  }
  return clicked;
}

}  // namespace ui
