#pragma once

// The floating format bar over a text box or an edited line of page text: font, colour, size,
// style toggles with alignment, flattening, and Delete, the turns and Done. It changes only the
// values it is handed and reports the rest.

#include <array>
#include <cstdint>
#include <string_view>

#include "pdf/state/format_bar_hook.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::ribbon {

struct TextColour {
  std::string_view name;  // also the hover text
  pdfedit::Color color;
};

inline constexpr std::array<TextColour, 7> TEXT_COLOURS{{
    {"Black", {0.0f, 0.0f, 0.0f}},
    {"Grey", {0.28f, 0.33f, 0.41f}},
    {"Red", {0.86f, 0.15f, 0.15f}},
    {"Orange", {0.92f, 0.35f, 0.05f}},
    {"Green", {0.09f, 0.64f, 0.29f}},
    {"Blue", {0.15f, 0.39f, 0.92f}},
    {"Purple", {0.49f, 0.23f, 0.93f}},
}};

// The sizes the bar keeps to, points.
inline constexpr float smallest_font_size = 6;
inline constexpr float largest_font_size = 96;

// A turn of 90 degrees left (+) or right (-), brought into [0, 360).
float turned(float rotation, bool left);

// Draws the bar with its bottom-left corner at the call's anchor; answers the style toggle
// chosen this frame or state::no_toggle.
std::uint8_t format_bar(const state::FormatBarCall& call);

}  // namespace pdf::ribbon
