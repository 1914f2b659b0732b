#pragma once

#include <imgui.h>

namespace ui::paint {

// A 1-unit outline just inside the rectangle, centred on whole screen pixels: a line on a pixel
// edge would show as two half-strength pixels.
void outline(ImDrawList& painter, ImVec2 min, ImVec2 max, ImU32 colour, float radius);

}  // namespace ui::paint
