/*
 * Turns numbers, colours and simple shapes into the text of PDF drawing operators, appended to the
 * caller's string. Each number passes through fmt_pdf_number, so the rounding and the handling of
 * odd values are decided in one place. The arrowhead and cloud functions write nothing: they
 * return points, and the caller turns these into operators. Colour, width and cap set by a writer
 * stay in force until the caller restores the graphics state.
 */
#include "pdfedit/content/primitives.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace pdfedit::content {

// Marks write tens of numbers each; to_chars rounds as printf's %.2f does, without its cost.
std::string fmt_pdf_number(float value) {
  if (!std::isfinite(value)) return "0";
  // The largest float has 39 digits before the point, so with sign, point and two decimals it
  // needs 43 characters and fits.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                     std::chars_format::fixed, 2);
  if (written.ec != std::errc()) return "0";
  // Two decimals are present at this stage, so the trimming stops at the point and never reaches
  // whole digits: "100.00" becomes "100." and then "100", and "12.50" becomes "12.5".
  std::string text(buffer, written.ptr);
  while (!text.empty() && text.back() == '0') text.pop_back();
  while (!text.empty() && text.back() == '.') text.pop_back();
  // A small negative value such as -0.001 is printed as "-0.00" and trimmed to "-0".
  if (text == "-0") return "0";
  return text;
}

namespace {

void append_numbers(std::string& out, std::initializer_list<float> values) {
  bool first = true;
  for (float v : values) {
    if (!first) out.push_back(' ');
    first = false;
    out += fmt_pdf_number(v);
  }
}

void write_color(std::string& out, const Color& color, const char* op) {
  append_numbers(out, {color[0], color[1], color[2]});
  out += ' ';
  out += op;
  out += '\n';
}

}  // namespace

void write_fill_color(std::string& out, const Color& color) { write_color(out, color, "rg"); }

void write_stroke_color(std::string& out, const Color& color) { write_color(out, color, "RG"); }

void write_filled_rect(std::string& out, float x, float y, float width, float height,
                       const Color& color) {
  write_fill_color(out, color);
  append_numbers(out, {x, y, width, height});
  out += " re f\n";
}

void write_stroked_line(std::string& out, float x1, float y1, float x2, float y2, float line_width,
                        const Color& color, unsigned cap) {
  write_stroke_color(out, color);
  out += fmt_pdf_number(line_width);
  out += " w ";
  out += std::to_string(cap);
  out += " J ";
  append_numbers(out, {x1, y1});
  out += " m ";
  append_numbers(out, {x2, y2});
  out += " l S\n";
}

// Four cubic curves, one per quarter, from the leftmost point over the top and back. The factor k
// sets how far the control points lie along each tangent so that a quarter curve comes close to a
// true ellipse.
void write_ellipse_path(std::string& out, float cx, float cy, float rx, float ry) {
  constexpr float k = 0.5522848f;
  const float kx = k * rx;
  const float ky = k * ry;
  append_numbers(out, {cx - rx, cy});
  out += " m ";
  append_numbers(out, {cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry});
  out += " c ";
  append_numbers(out, {cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy});
  out += " c ";
  append_numbers(out, {cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry});
  out += " c ";
  append_numbers(out, {cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy});
  out += " c S\n";
}

std::array<Point, 2> arrowhead_points(float x, float y, float dx, float dy, float line_width) {
  float length = std::hypot(dx, dy);
  // A zero or NaN length would spoil the divisions below; with dx and dy both 0 the two corners
  // then fall on the tip.
  if (!(length > 0)) length = 1;
  const float ux = dx / length;
  const float uy = dy / length;
  // Width 2 and length 100 give a head of 10; a line only 10 long is capped at 4, so the head
  // never outgrows its shaft.
  const float head = std::min(std::max(5 * line_width, 8.0f), 0.4f * length);
  const Point tip{x + dx, y + dy};
  constexpr float c = 0.90096885f;
  constexpr float s = 0.43388376f;
  // The unit direction turned by about 25.7 degrees one way, then the other; each corner lies
  // `head` back from the tip along one of them.
  const Point plus{c * ux - s * uy, s * ux + c * uy};
  const Point minus{c * ux + s * uy, c * uy - s * ux};
  return {Point{tip.x - head * plus.x, tip.y - head * plus.y},
          Point{tip.x - head * minus.x, tip.y - head * minus.y}};
}

namespace {

std::size_t bump_count(float length) {
  // A side of 100 gives 8.33 and so 8 bumps, and 30 gives 2.5 and so 3. A short, empty or NaN side
  // still gets one, and huge values are capped before the cast, which could not hold them.
  const float quotient = std::round(length / 12);  // halves away from zero
  std::size_t n = 0;
  if (quotient > 0) {
    n = quotient >= static_cast<float>(std::numeric_limits<std::uint32_t>::max())
            ? std::numeric_limits<std::uint32_t>::max()
            : static_cast<std::size_t>(quotient);
  }
  return std::max<std::size_t>(n, 1);
}

// Each bump is two quarter circles, from a up to the peak and down to b. A side of 100 has 8 bumps
// 12.5 wide with radius 6.25. `normal` must have length 1, or the bumps are no longer round.
void append_side(CloudPath& path, Point from, Point to, Point normal) {
  const Point d{to.x - from.x, to.y - from.y};
  const float length = std::hypot(d.x, d.y);
  const std::size_t n = bump_count(length);
  const float r = length / static_cast<float>(n) / 2;
  const float kr = r * 0.5523f;
  const Point u = length > 0 ? Point{d.x / length, d.y / length} : Point{0, 0};
  for (std::size_t i = 0; i < n; ++i) {
    const float t0 = static_cast<float>(i) / static_cast<float>(n);
    const float t1 = static_cast<float>(i + 1) / static_cast<float>(n);
    const Point a{from.x + d.x * t0, from.y + d.y * t0};
    const Point b{from.x + d.x * t1, from.y + d.y * t1};
    const Point peak{(a.x + b.x) / 2 + r * normal.x, (a.y + b.y) / 2 + r * normal.y};
    path.segments.push_back({Point{a.x + kr * normal.x, a.y + kr * normal.y},
                             Point{peak.x - kr * u.x, peak.y - kr * u.y}, peak});
    path.segments.push_back({Point{peak.x + kr * u.x, peak.y + kr * u.y},
                             Point{b.x + kr * normal.x, b.y + kr * normal.y}, b});
  }
}

}  // namespace

// The fixed normals point outward only while width and height are not negative, which is why
// write_shape passes absolute sizes.
CloudPath cloud_path(float x, float y, float width, float height) {
  CloudPath path{Point{x, y}, {}};
  const Point bottom_left{x, y};
  const Point bottom_right{x + width, y};
  const Point top_right{x + width, y + height};
  const Point top_left{x, y + height};
  append_side(path, bottom_left, bottom_right, Point{0, -1});
  append_side(path, bottom_right, top_right, Point{1, 0});
  append_side(path, top_right, top_left, Point{0, 1});
  append_side(path, top_left, bottom_left, Point{-1, 0});
  return path;
}

}  // namespace pdfedit::content
