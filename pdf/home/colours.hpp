/*
 * Packed colours worked out at compile time from hex values, so drawing code can pass them to
 * ImGui without converting them each frame.
 */
#pragma once

// The home screen's colours.

#include "ui/widget_paint.hpp"

namespace pdf::home {

inline constexpr ImU32 INK = ui::hex_colour(0x0F172A);
inline constexpr ImU32 MUTED = ui::hex_colour(0x64748B);
inline constexpr ImU32 ERROR_RED = ui::hex_colour(0xDC2626);
inline constexpr ImU32 ACCENT = ui::hex_colour(0x4F46E5);
inline constexpr ImU32 WHITE = ui::hex_colour(0xFFFFFF);
inline constexpr ImU32 BORDER = ui::hex_colour(0xE2E8F0);

}  // namespace pdf::home
