#pragma once

// The text of marks on screen: one piece of styled text at a page point, turned with the mark
// and with the page, in the screen font of the font the save uses, as wide as the file sets it.

#include <imgui.h>

#include <string_view>

#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::view {

struct RunStyle {
  pdfedit::FontChoice family;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

// The start of the text's baseline in page space, and its angle in degrees counter-clockwise.
struct TextAnchor {
  float x = 0;
  float y = 0;
  float angle = 0;
};

void paint_run_text(ImDrawList& painter, const PageTransform& transform, std::string_view text,
                    TextAnchor anchor, float size, const ScreenColour& colour,
                    const RunStyle& style);

}  // namespace pdf::view
