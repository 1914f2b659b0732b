#pragma once

#include "base/result.hpp"

#include <string_view>
#include <vector>

// SVG path data (the M, L, H, V, C, A and Z commands in both cases) read into
// an absolute Bezier path, and that path flattened into straight segments.
namespace ui {

struct PathPoint {
  double x = 0;
  double y = 0;

  bool operator==(const PathPoint&) const = default;
};

enum class PathVerb { move_to, line_to, cubic_to, close };

// A cubic element uses all three points (two controls, then the end); move and
// line use the first; close uses none.
struct PathElement {
  PathVerb verb = PathVerb::move_to;
  PathPoint p[3] = {};

  bool operator==(const PathElement&) const = default;
};

using BezierPath = std::vector<PathElement>;

// Elliptical arcs become cubic curves within 0.1 units of the true arc.
base::Result<BezierPath> parse_path_data(std::string_view data);

// The path with every curve replaced by line segments that stay within
// `tolerance` of it; holds only move, line and close elements.
BezierPath flatten_path(const BezierPath& path, double tolerance);

}  // namespace ui
