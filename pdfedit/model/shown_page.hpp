#pragma once

#include <array>

namespace pdfedit {

// A page as shown: `transform` (a, b, c, d, e, f) maps PDF user space to the shown page, origin
// at its top-left corner, y down, in points: x' = a·x + c·y + e, y' = b·x + d·y + f.
struct ShownPage {
  std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
  float width = 0;
  float height = 0;
  bool operator==(const ShownPage&) const = default;
};

// A page whose visible box is empty is shown as an A4 sheet.
inline constexpr float kA4Width = 595.2756f;
inline constexpr float kA4Height = 841.8898f;

}  // namespace pdfedit
