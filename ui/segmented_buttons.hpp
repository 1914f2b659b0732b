#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <imgui.h>

// A joined row of equal buttons, any of which may show as selected. It stands in for radio
// groups and toggle rows; the caller decides what a click means.
namespace ui {

struct SegmentIcon {
  std::string name;  // of the icon set
};

struct SegmentText {
  std::string text;
  std::optional<float> size;  // none: the current size
  ImFont* font = nullptr;     // null: the current font
  std::optional<ImU32> colour;
  bool underline = false;
};

using SegmentLabel = std::variant<SegmentIcon, SegmentText>;

struct Segment {
  SegmentLabel label;
  std::string hover;  // the tooltip, and the segment's name and identity
  bool selected = false;
};

inline constexpr float SEGMENT_STRIP_HEIGHT = 26;

// Draws the strip, segments.size() × width wide, at the cursor; the index of the segment
// clicked in this frame (the last when several were), or none.
std::optional<std::size_t> segmented_buttons(std::vector<Segment> segments, float width);

}  // namespace ui
