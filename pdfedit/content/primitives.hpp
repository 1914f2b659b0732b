#pragma once
// The smallest writers of page-content operators, shared by every drawing, the text
// writer and the comment files, plus the arrowhead and cloud geometry the screen
// painter uses too. Writers append ASCII to the caller's buffer and never save or
// restore the graphics state: the caller frames each mark in "q" / "Q".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdfedit::content {

struct CubicSegment {
  Point c1;
  Point c2;
  Point end;
  bool operator==(const CubicSegment&) const = default;
};

// Each segment starts where the previous one ended, the first at `start`.
struct CloudPath {
  Point start;
  std::vector<CubicSegment> segments;
  bool operator==(const CloudPath&) const = default;
};

// Two decimals at most, trailing zeros and point dropped, never "-0"; a value that is
// not finite is written as 0 so no reader ever meets "nan" or "inf".
std::string fmt_pdf_number(float value);

void write_fill_color(std::string& out, const Color& color);
void write_stroke_color(std::string& out, const Color& color);
void write_filled_rect(std::string& out, float x, float y, float width, float height,
                       const Color& color);
// `cap` is the PDF line cap: 0 butt, 1 round.
void write_stroked_line(std::string& out, float x1, float y1, float x2, float y2, float line_width,
                        const Color& color, unsigned cap);
// The path only, stroked; the caller sets colour and width first.
void write_ellipse_path(std::string& out, float cx, float cy, float rx, float ry);

// The two back corners of the head whose tip is (x + dx, y + dy).
std::array<Point, 2> arrowhead_points(float x, float y, float dx, float dy, float line_width);

// Bumps of about 12 units around the rectangle, walked counter-clockwise from (x, y).
CloudPath cloud_path(float x, float y, float width, float height);

}  // namespace pdfedit::content
