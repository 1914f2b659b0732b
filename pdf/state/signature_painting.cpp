/*
 * Paints a signature either as a texture or as ink lines, scaled evenly to fit and anchored at the
 * top left, so spare room falls to the right or below. signature_tile reserves its space first,
 * paints background and outline, then hands paint_signature a rectangle inset by 7 on each side.
 */
#include "pdf/state/signature_painting.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/state/app.hpp"
#include "pdf/state/kept_signatures.hpp"
#include "pdfedit/signatures/strokes.hpp"
#include "ui/palette.hpp"

namespace pdf::state {

namespace {

constexpr ImU32 kInk = ui::hex_colour(ui::palette::slate_900);

}  // namespace

void paint_signature(App& app, ImDrawList& painter, ImVec2 min, ImVec2 max,
                     const pdfedit::Signature& signature) {
  const float width = max.x - min.x, height = max.y - min.y;
  if (const auto* picture = std::get_if<pdfedit::signature::Picture>(&signature)) {
    const std::optional<ImTextureID> texture = signature_picture_texture(app, picture->image.bytes);
    if (!texture) return;
    // The floor of 1 keeps a zero dimension from dividing by zero. A 400 × 100 picture in a 200 ×
    // 100 area gets s = min(0.5, 1) = 0.5 and covers 200 × 50.
    const float pw = static_cast<float>(std::max<std::uint32_t>(picture->image.pixel_width, 1));
    const float ph = static_cast<float>(std::max<std::uint32_t>(picture->image.pixel_height, 1));
    const float s = std::min(width / pw, height / ph);
    painter.AddImage(*texture, min,
                     {min.x + static_cast<float>(picture->image.pixel_width) * s,
                      min.y + static_cast<float>(picture->image.pixel_height) * s});
    return;
  }
  const auto n = pdfedit::signatures::normalize_strokes(
      std::get<pdfedit::signature::Strokes>(signature).strokes);
  if (!n) return;
  // One factor scales both axes, which keeps the proportions: an aspect of 4 in a 100 × 40 area
  // gives min(40, 25) = 25. The floor of 0.01 avoids dividing by a zero aspect.
  float h = std::min(height, width / std::max(n->aspect, 0.01f));
  if (!std::isfinite(h)) h = height;
  for (const pdfedit::Stroke& stroke : n->strokes) {
    std::vector<ImVec2> points;
    points.reserve(stroke.size());
    // Normalized y points up and screen y down, so y = 1 lands on the top edge and y = 0 lands h
    // below it.
    for (const pdfedit::Point& p : stroke) points.push_back({min.x + p.x * h, min.y + (1 - p.y) * h});
    if (points.size() == 1) {
      painter.AddCircle(points[0], 0, kInk, 0, 0.8f);
    } else if (!points.empty()) {
      painter.AddPolyline(points.data(), static_cast<int>(points.size()), kInk, 0, 1.6f);
    }
  }
}

ui::Interaction signature_tile(App& app, std::string_view label,
                               const pdfedit::Signature& signature, float width, float height,
                               bool selected) {
  const ui::paint::Reserved r = ui::paint::reserve(ui::paint::widget_id(label), {width, height}, true);
  const ui::Interaction& i = r.interaction;
  if (r.visible) {
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    ui::paint::fill(painter, r, ui::hex_colour(ui::palette::white), 8);
    if (selected || i.hovered) {
      // Insetting by half the 1.5 line width keeps the outline inside the tile.
      painter.AddRect({r.min.x + 0.75f, r.min.y + 0.75f}, {r.max.x - 0.75f, r.max.y - 0.75f},
                      ui::hex_colour(ui::palette::indigo_600), 8, 0, 1.5f);
    } else {
      ui::paint::inner_border(painter, r, ui::hex_colour(ui::palette::slate_200), 8);
    }
    paint_signature(app, painter, {r.min.x + 7, r.min.y + 7}, {r.max.x - 7, r.max.y - 7}, signature);
  }
  // Recorded even when the tile is not visible and nothing was painted.
  ui::record_widget({std::string(label), ui::WidgetRole::button, true, selected, i.rect});
  return i;
}

}  // namespace pdf::state
