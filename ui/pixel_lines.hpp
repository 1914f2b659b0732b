#pragma once

#include <imgui.h>

namespace ui::paint {

// The edge between screen pixels nearest to a position in units.
float pixel_edge(float units);

// A 1-unit outline just inside the rectangle, centred on whole screen pixels: a line on a pixel
// edge would show as two half-strength pixels.
void outline(ImDrawList& painter, ImVec2 min, ImVec2 max, ImU32 colour, float radius);

// A 1-unit rule down from `top` to `bottom` in the whole pixels just right of `x`, and one across
// from `left` to `right` in those just below `y`; the position is rounded to a pixel edge first.
void vertical_rule(ImDrawList& painter, float x, float top, float bottom, ImU32 colour);
void horizontal_rule(ImDrawList& painter, float left, float right, float y, ImU32 colour);

}  // namespace ui::paint
