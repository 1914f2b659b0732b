/*
 * Turns drawn strokes into coordinates for three separate uses. The pad layout shifts raw points
 * onto the signing line, holds them inside the margin and passes each stroke through the smoothing
 * step. The other two entry points measure the drawing first, then move and scale it, so they
 * share the bounds helper. Points with NaN coordinates are left out of the measuring but stay in
 * the strokes.
 */
#include "pdfedit/signatures/strokes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pdfedit::signatures {

namespace {

Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point operator*(Point a, float f) { return {a.x * f, a.y * f}; }

// Keeps `value` in [lo, hi] even in an area too small to have such a range.
float keep_inside(float value, float lo, float hi) { return std::min(std::max(value, lo), std::max(lo, hi)); }

// Four passes of 1-2-1 averaging calm the jitter, then a Catmull-Rom curve is sampled through the
// averaged points. The first and last points stay where they were; a stroke of fewer than three
// points comes back unchanged.
Stroke smoothed(Stroke p) {
  if (p.size() < 3) return p;
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass reads from this copy, since averaging in place would mix already smoothed
    // neighbours into the next point.
    const Stroke before = p;
    for (std::size_t i = 1; i + 1 < p.size(); ++i)
      p[i] = (before[i - 1] + before[i] * 2 + before[i + 1]) * 0.25f;
  }
  Stroke out{p.front()};
  const std::size_t n = p.size();
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Point p0 = p[i == 0 ? 0 : i - 1], p1 = p[i], p2 = p[i + 1], p3 = p[std::min(i + 2, n - 1)];
    const float length = std::hypot(p2.x - p1.x, p2.y - p1.y);
    // About one sample per unit of length, held to 1 to 24: a piece 7.3 units long gets 8.
    const int count = std::clamp(static_cast<int>(std::ceil(length)), 1, 24);
    for (int m = 1; m <= count; ++m) {
      const float u = static_cast<float>(m) / static_cast<float>(count);
      const Point a = p1 * 2, b = (p2 - p0) * u, c = (p0 * 2 - p1 * 5 + p2 * 4 - p3) * (u * u),
                  d = (p1 * 3 - p0 - p2 * 3 + p3) * (u * u * u);
      out.push_back((a + b + c + d) * 0.5f);
    }
  }
  return out;
}

struct Bounds {
  float min_x = std::numeric_limits<float>::max(), min_y = std::numeric_limits<float>::max();
  float max_x = std::numeric_limits<float>::lowest(), max_y = std::numeric_limits<float>::lowest();
  bool any_x = false, any_y = false;
};

Bounds bounds_of(const std::vector<Stroke>& strokes) {
  Bounds b;
  for (const Stroke& stroke : strokes) {
    for (const Point& p : stroke) {
      // Each axis is tested for NaN by itself, so a point with one usable coordinate still counts
      // on that axis.
      if (!std::isnan(p.x)) b.min_x = std::min(b.min_x, p.x), b.max_x = std::max(b.max_x, p.x), b.any_x = true;
      if (!std::isnan(p.y)) b.min_y = std::min(b.min_y, p.y), b.max_y = std::max(b.max_y, p.y), b.any_y = true;
    }
  }
  return b;
}

}  // namespace

std::vector<Stroke> layout_pad_strokes(const std::vector<Stroke>& strokes, float box_width,
                                       float box_height, float width, float height) {
  const float left = std::max(0.12f * width, 24.0f);
  const float line = std::max(0.2f * height, 20.0f);
  const float base = (height - line) * 0.25f + line;
  std::optional<Point> offset;
  std::vector<Stroke> out;
  for (const Stroke& stroke : strokes) {
    if (stroke.empty()) continue;
    Stroke fitted;
    // fit_stroke_points
    for (const Point& p : stroke) {
      const Point s{p.x * box_width, p.y * box_height};
      // Set once, from the first point of the whole drawing, so later strokes keep their place
      // relative to it.
      if (!offset) offset = Point{left - s.x, base - s.y};
      const Point q{keep_inside(offset->x + s.x, 6, width - 6), keep_inside(offset->y + s.y, 6, height - 6)};
      offset = q - s;
      fitted.push_back(q);
    }
    out.push_back(smoothed(std::move(fitted)));
  }
  return out;
}

std::optional<StampSignature> normalize_strokes(const std::vector<Stroke>& strokes) {
  const Bounds b = bounds_of(strokes);
  if (!b.any_x || !b.any_y) return std::nullopt;
  const float width = b.max_x - b.min_x, height = b.max_y - b.min_y;
  // Written as negated tests so that a NaN size is refused along with zero.
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  StampSignature out{strokes, width / height};
  for (Stroke& stroke : out.strokes) {
    for (Point& p : stroke) p = {(p.x - b.min_x) / height, (p.y - b.min_y) / height};
  }
  return out;
}

SizedStrokes strokes_at_width(std::vector<Stroke> strokes, float width) {
  Bounds b = bounds_of(strokes);
  if (b.any_x) {
    // A drawing with no usable y still starts at the origin across.
    const float dy = b.any_y ? b.min_y : 0;
    for (Stroke& stroke : strokes)
      for (Point& p : stroke) p = {p.x - b.min_x, p.y - dy};
  }
  if (strokes.empty()) return {std::move(strokes), 0};
  float max_x = 0, max_y = 0;
  for (const Stroke& stroke : strokes) {
    for (const Point& p : stroke) {
      if (!std::isnan(p.x)) max_x = std::max(max_x, p.x);
      if (!std::isnan(p.y)) max_y = std::max(max_y, p.y);
    }
  }
  // The floor of 1 keeps a purely vertical drawing from dividing by zero. A drawing 300 wide and
  // 80 high, asked for at 150, gives a factor of 0.5 and a height of 40.
  const float g = width / std::max(max_x, 1.0f);
  for (Stroke& stroke : strokes)
    for (Point& p : stroke) p = p * g;
  return {std::move(strokes), max_y * g};
}

}  // namespace pdfedit::signatures
