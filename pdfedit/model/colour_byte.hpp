#pragma once

// Colours as bytes. A mark's colour is three channels of 0 to 1 (`pdfedit::Color`); the screen and
// the page's own colours are bytes of 0 to 255.

#include <cstdint>

namespace pdfedit {

// A channel of 0 to 1 as a byte: to the nearest, what lies outside clamped and NaN as 0. Every
// colour turned into bytes, for the screen or from a page, rounds this way.
constexpr std::uint8_t colour_byte(float channel) {
  if (!(channel > 0)) return 0;
  if (channel >= 1) return 255;
  return static_cast<std::uint8_t>(channel * 255.0f + 0.5f);
}

}  // namespace pdfedit
