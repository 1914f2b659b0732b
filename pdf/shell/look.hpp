#pragma once

// The product's look on the toolkit's style: colours, corner radii and outlines. The shared
// widgets draw with their own colours and sizes, which win over these.

#include <imgui.h>

namespace pdf::shell {

// Colours the style has no slot for, for the code that draws such text itself.
namespace look {
inline constexpr ImU32 HYPERLINK = IM_COL32(0x4f, 0x46, 0xe5, 0xff);
inline constexpr ImU32 WARNING_TEXT = IM_COL32(0xff, 0x64, 0x00, 0xff);
inline constexpr ImU32 ERROR_TEXT = IM_COL32(0xff, 0x00, 0x00, 0xff);
inline constexpr ImU32 CODE_BACKGROUND = IM_COL32(0xe6, 0xe6, 0xe6, 0xff);
inline constexpr ImU32 TEXT_CURSOR = IM_COL32(0x00, 0x53, 0x7d, 0xff);
}  // namespace look

// Sets the product's look on `style`, starting from the toolkit's light theme. Spacing and
// text sizes stay the toolkit's. Shadows have no place in this toolkit and are left out; its
// tooltips already show at once, also while the pointer moves.
void apply_look(ImGuiStyle& style);

}  // namespace pdf::shell
