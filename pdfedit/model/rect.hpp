#pragma once

// Points and rectangles, on the page (y up, in points) or on screen (y down, in screen units).
// A `Rect` is a corner and a size; `Bounds` are the smallest and largest corner, which is what
// painted extents and page boxes are read as.

namespace pdfedit {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  float right() const { return x + width; }
  // The far edge across y: the bottom on screen, the top on a page.
  float bottom() const { return y + height; }
  Rect moved(Point by) const { return {x + by.x, y + by.y, width, height}; }
  // Edges count: a rectangle touching another's edge meets it.
  bool meets(const Rect& other) const {
    return x <= other.right() && other.x <= right() && y <= other.bottom() && other.y <= bottom();
  }
  bool contains(Point p) const { return p.x >= x && p.x <= right() && p.y >= y && p.y <= bottom(); }
  bool operator==(const Rect&) const = default;
};

struct Bounds {
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  bool operator==(const Bounds&) const = default;
};

}  // namespace pdfedit
