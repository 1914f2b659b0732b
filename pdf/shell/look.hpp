#pragma once

// The product's look on the toolkit's style: colours, corner radii and outlines. The shared
// widgets draw with their own colours and sizes, which win over these.

#include <imgui.h>

#include <array>

#include "pdfedit/model/colour_byte.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::shell {

// Colours the style has no slot for, for the code that draws such text itself.
namespace look {
inline constexpr ImU32 HYPERLINK = ui::hex_colour(ui::palette::hyperlink);
inline constexpr ImU32 WARNING_TEXT = ui::hex_colour(ui::palette::warning_text);
inline constexpr ImU32 ERROR_TEXT = ui::hex_colour(ui::palette::error_text);
inline constexpr ImU32 CODE_BACKGROUND = ui::hex_colour(ui::palette::code_background);
inline constexpr ImU32 TEXT_CURSOR = ui::hex_colour(ui::palette::text_cursor);
}  // namespace look

// A mark's colour, opaque, as the toolkit paints it.
inline ImU32 opaque_colour(const std::array<float, 3>& c) {
  return IM_COL32(pdfedit::colour_byte(c[0]), pdfedit::colour_byte(c[1]),
                  pdfedit::colour_byte(c[2]), 255);
}

// Sets the product's look on `style`, starting from the toolkit's light theme. Spacing and
// text sizes stay the toolkit's. The toolkit draws one outline colour for every state of its
// own widgets, so the outlines under the pointer and while pressed are the shared widgets'
// (ui/); shadows are put under windows and pop-ups by the run loop (ui/window_shadows.hpp).
// Its tooltips already show at once, also while the pointer moves.
void apply_look(ImGuiStyle& style);

}  // namespace pdf::shell
