#pragma once

// The ribbon's own choices and the options the current tool takes before a click on a page:
// the tick-box marks, the drawing colours and widths, and the polygon being clicked.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/rect.hpp"

namespace pdf::state {

enum class RibbonTab : std::uint8_t { File, Home, Insert, MarkUp, Pages };

// The drop-downs of the Sign and stamp group.
enum class RibbonMenu : std::uint8_t { Signature, Stamp };

struct TickChoice {
  std::string_view caption;
  pdfedit::CheckStyle style;
  bool checked;
};

// The marks a new tick box can get; `App::tick_choice` names a row.
inline constexpr std::array<TickChoice, 5> TICK_CHOICES{{
    {"Box with X", pdfedit::CheckStyle::BallotX, true},
    {"Squared times", pdfedit::CheckStyle::SquaredTimes, true},
    {"Box with check", pdfedit::CheckStyle::BallotCheck, true},
    {"X only, over the existing box", pdfedit::CheckStyle::OverlayX, true},
    {"Empty box", pdfedit::CheckStyle::BallotX, false},
}};

inline constexpr float MIN_BOX_SIZE = 4;
inline constexpr float MAX_BOX_SIZE = 60;

struct ShapeColor {
  std::string_view name;
  pdfedit::Color color;
};

inline constexpr std::array<ShapeColor, 4> SHAPE_COLORS{{
    {"Red", {0.86f, 0.15f, 0.15f}},
    {"Blue", {0.15f, 0.39f, 0.92f}},
    {"Green", {0.09f, 0.55f, 0.27f}},
    {"Black", {0, 0, 0}},
}};

inline constexpr std::array<float, 3> LINE_WIDTHS{1, 2, 4};

// The polygon being clicked with the Shapes tool.
struct PolygonDraft {
  std::vector<pdfedit::Point> points;  // the corners so far, in page space
  std::uint64_t page = 0;              // page key
  std::optional<pdfedit::Point> hover;
  bool operator==(const PolygonDraft&) const = default;
};

}  // namespace pdf::state
