#include "ui/icons/path_data.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

using V = PathVerb;

std::string describe(const BezierPath& path) {
  std::string out;
  char buf[160];
  for (const PathElement& e : path) {
    switch (e.verb) {
      case V::move_to:
        std::snprintf(buf, sizeof buf, "M%g,%g ", e.p[0].x, e.p[0].y);
        break;
      case V::line_to:
        std::snprintf(buf, sizeof buf, "L%g,%g ", e.p[0].x, e.p[0].y);
        break;
      case V::cubic_to:
        std::snprintf(buf, sizeof buf, "C%g,%g,%g,%g,%g,%g ", e.p[0].x, e.p[0].y, e.p[1].x,
                      e.p[1].y, e.p[2].x, e.p[2].y);
        break;
      case V::close:
        std::snprintf(buf, sizeof buf, "Z ");
        break;
    }
    out += buf;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

TEST(IconPathData, reads_lines_in_absolute_and_relative_form) {
  struct Case {
    const char* data;
    const char* expected;
  } cases[] = {
      {"M1 2L3 4", "M1,2 L3,4"},
      {"m1 2l3 4", "M1,2 L4,6"},
      {"M6 9.5l6 6 6-6", "M6,9.5 L12,15.5 L18,9.5"},  // implicit repetition
      {"M1 1 2 2", "M1,1 L2,2"},                      // pairs after a move are lines
      {"m1 1 2 2", "M1,1 L3,3"},
      {"M.2-.2h1.5.5", "M0.2,-0.2 L1.7,-0.2 L2.2,-0.2"},  // signs and points separate
      {"M1,1 H5 V7 h-2 v+1", "M1,1 L5,1 L5,7 L3,7 L3,8"},
      {"M1 1e1", "M1,10"},
      {"M0 0c1 1 2 1 3 0", "M0,0 C1,1,2,1,3,0"},
      {"M1 0C1 1 2 1 3 0", "M1,0 C1,1,2,1,3,0"},
      {"M1 1h2v2zl1 0", "M1,1 L3,1 L3,3 Z M1,1 L2,1"},  // a line after z starts at the start
      {"M1 1h1zM5 5h1z", "M1,1 L2,1 Z M5,5 L6,5 Z"},
      {"  ", ""},
  };
  for (const Case& c : cases) {
    auto path = parse_path_data(c.data);
    ASSERT_TRUE(path.ok()) << c.data << ": " << path.error();
    EXPECT_EQ(describe(*path), c.expected) << c.data;
  }
}

TEST(IconPathData, rejects_malformed_data) {
  const char* cases[] = {
      "L1 1",                // no move first
      "h4",                  // likewise
      "z",                   //
      "M1",                  // missing coordinate
      "M1 2 3",              // dangling number
      "M1 2Q3 4 5 6",        // command the set does not use
      "M1 2a1 1 0 2 0 3 3",  // a flag must be 0 or 1
      "M1 2z3 4",            // numbers after close
      "M1 2L.",              // a point is not a number
      "12 M1 2",             // number before any command
      "M1 2c1 1 2 2 3",      // short curve
  };
  for (const char* data : cases) EXPECT_FALSE(parse_path_data(data).ok()) << data;
}

// Largest distance of the curve's points from a circle of radius r around c.
double worst_radius_error(const BezierPath& path, PathPoint c, double r) {
  double worst = 0;
  PathPoint current;
  for (const PathElement& e : path) {
    if (e.verb == V::cubic_to) {
      for (int i = 0; i <= 50; ++i) {
        double t = i / 50.0, u = 1 - t;
        double x = u * u * u * current.x + 3 * u * u * t * e.p[0].x + 3 * u * t * t * e.p[1].x +
                   t * t * t * e.p[2].x;
        double y = u * u * u * current.y + 3 * u * u * t * e.p[0].y + 3 * u * t * t * e.p[1].y +
                   t * t * t * e.p[2].y;
        worst = std::max(worst, std::fabs(std::hypot(x - c.x, y - c.y) - r));
      }
      current = e.p[2];
    } else if (e.verb != V::close) {
      worst = std::max(worst, std::fabs(std::hypot(e.p[0].x - c.x, e.p[0].y - c.y) - r));
      current = e.p[0];
    }
  }
  return worst;
}

TEST(IconPathData, arcs_become_cubics_close_to_the_true_arc) {
  struct Case {
    const char* data;
    PathPoint centre;
    double radius;
  } cases[] = {
      {"M9.5 12a2.5 2.5 0 1 0 5 0a2.5 2.5 0 1 0 -5 0z", {12, 12}, 2.5},
      {"M3.5 12A10 10 0 0 1 20.5 12", {12, 12 + std::sqrt(100 - 72.25)}, 10},
      {"M20.5 12A10 10 0 0 1 3.5 12", {12, 12 - std::sqrt(100 - 72.25)}, 10},
      {"M0 0A1 1 0 0 1 10 0", {5, 0}, 5},                      // too small a radius grows to fit
      {"M0 1000A1000 1000 0 0 1 1000 0", {1000, 1000}, 1000},  // large radius: more pieces
      {"M2 2a1 1 0 106 6", {5, 5}, std::sqrt(18)},             // flags without separators
  };
  for (const Case& c : cases) {
    auto path = parse_path_data(c.data);
    ASSERT_TRUE(path.ok()) << c.data << ": " << path.error();
    EXPECT_LT(worst_radius_error(*path, c.centre, c.radius), 0.1) << c.data;
  }
}

TEST(IconPathData, arc_ends_exactly_at_its_end_point_and_degenerate_arcs_are_lines) {
  auto path = parse_path_data("M2 2a3 4 30 0 1 5 1a0 2 0 0 0 1 1a2 2 0 0 0 0 0");
  ASSERT_TRUE(path.ok());
  ASSERT_GE(path->size(), 3u);
  // The zero-radius arc is a line; the arc to its own start adds nothing.
  EXPECT_EQ(path->back(), (PathElement{V::line_to, {{8, 4}}}));
  EXPECT_EQ((*path)[path->size() - 2].verb, V::cubic_to);
  EXPECT_EQ((*path)[path->size() - 2].p[2], (PathPoint{7, 3}));
}

TEST(IconPathData, flattening_replaces_curves_with_lines_within_tolerance) {
  auto path = parse_path_data("M2 12a10 10 0 1 0 20 0a10 10 0 1 0 -20 0zM0 0L5 5");
  ASSERT_TRUE(path.ok());
  BezierPath flat = flatten_path(*path, 0.05);
  int lines = 0;
  for (const PathElement& e : flat) {
    EXPECT_NE(e.verb, V::cubic_to);
    lines += e.verb == V::line_to;
  }
  EXPECT_EQ(flat.front(), (PathElement{V::move_to, {{2, 12}}}));
  EXPECT_EQ(flat.back(), (PathElement{V::line_to, {{5, 5}}}));
  // A chord of a circle of radius 10 stays within 0.05 when it spans at
  // most 2 * acos(1 - 0.05 / 10) of the turn: at least 32 chords.
  EXPECT_GE(lines, 32);
  EXPECT_LE(lines, 120);
  // Chord midpoints stay close to the circle.
  PathPoint prev;
  for (size_t i = 0; i + 3 < flat.size(); ++i) {
    const PathElement& e = flat[i];
    if (e.verb == V::line_to) {
      PathPoint mid{(prev.x + e.p[0].x) / 2, (prev.y + e.p[0].y) / 2};
      EXPECT_LT(10 - std::hypot(mid.x - 12, mid.y - 12), 0.05 + 0.01);
    }
    if (e.verb != V::close) prev = e.p[0];
  }
}

}  // namespace
}  // namespace ui
