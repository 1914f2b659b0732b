#pragma once

// Drawn signatures as numbers: trackpad strokes laid out in the pad, a drawing normalised by
// its height for a stamp, and a drawing sized for placing.

#include <optional>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit::signatures {

// Trackpad strokes (0..1 each way) in a pad area of `width` × `height`: the first point on the
// signing line, every point kept 6 units inside the edge (a stroke that runs into the margin
// slides along it, and the shift carries on), then smoothed and resampled. Empty strokes are
// dropped; y points upwards from the area's bottom.
std::vector<Stroke> layout_pad_strokes(const std::vector<Stroke>& strokes, float box_width,
                                       float box_height, float width, float height);

// The drawing with y from 0 to 1 and x from 0 to its aspect; none without height or width.
std::optional<StampSignature> normalize_strokes(const std::vector<Stroke>& strokes);

// A drawing moved to the origin and scaled to `width` points wide (a drawing without width
// counts as 1 wide), with the height that gives.
struct SizedStrokes {
  std::vector<Stroke> strokes;
  float height = 0;
};
SizedStrokes strokes_at_width(std::vector<Stroke> strokes, float width);

}  // namespace pdfedit::signatures
