/*
 * Feeds small literal strokes to the functions that place a pen drawing on a signing area or scale
 * it, and compares the resulting points and sizes. Strokes are lists of points, and y grows
 * upwards in the layout cases. Layout carries an offset from one stroke to the next, so those
 * cases check later strokes as well as the first. The scaling cases concentrate on drawings with
 * no width, no height or coordinates that are not numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pdfedit/signatures/strokes.hpp"

namespace pdfedit::signatures {
namespace {

// True for an empty list too, so callers that need points assert the sizes first.
bool all_finite(const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes)
    for (const Point& p : s)
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  return true;
}

TEST(LayoutPadStrokes, puts_the_first_point_on_the_signing_line_and_keeps_inside_the_margin) {
  // 420 × 150: left 50.4, line 30, base 60.
  const std::vector<Stroke> laid =
      layout_pad_strokes({{{0.5f, 0.5f}}, {}, {{0.6f, 0.5f}, {10.0f, 0.5f}}}, 100, 50, 420, 150);
  ASSERT_EQ(laid.size(), 2u) << "the empty stroke is dropped";
  ASSERT_EQ(laid[0].size(), 1u);
  EXPECT_NEAR(laid[0][0].x, 50.4f, 1e-3);
  EXPECT_NEAR(laid[0][0].y, 60, 1e-3);
  // The second stroke carries the offset; its end runs into the right margin (414) and stops.
  ASSERT_EQ(laid[1].size(), 2u);
  // 0.6 lies 0.1 to the right of the first point at 0.5, which is 10 on a pad 100 wide: 50.4 + 10
  // = 60.4.
  EXPECT_NEAR(laid[1][0].x, 60.4f, 1e-3);
  EXPECT_NEAR(laid[1][1].x, 414, 1e-3);
}

TEST(LayoutPadStrokes, a_stroke_that_slides_along_the_margin_shifts_the_points_after_it) {
  // Downwards past the bottom margin (6), then back up by 0.1 × 100 = 10.
  const auto laid = layout_pad_strokes({{{0, 0}, {0, -1}}, {{0, -0.9f}}}, 100, 100, 420, 150);
  ASSERT_EQ(laid.size(), 2u);
  ASSERT_GE(laid[0].size(), 2u);
  EXPECT_NEAR(laid[0][1].y, 6, 1e-3);
  ASSERT_GE(laid[1].size(), 1u);
  // Measured from the first point alone, -0.9 would land at 60 - 90 = -30 and be held at 6.
  // Reaching 16 proves that the part cut off at the margin moved the offset for later strokes.
  EXPECT_NEAR(laid[1][0].y, 16, 1e-3);
}

TEST(LayoutPadStrokes, smooths_and_resamples_longer_strokes_and_keeps_the_ends) {
  const Stroke input{{0, 0}, {0.1f, 0.2f}, {0.2f, 0}, {0.3f, 0.2f}};
  const auto laid = layout_pad_strokes({input}, 100, 100, 420, 150);
  ASSERT_EQ(laid.size(), 1u);
  EXPECT_GT(laid[0].size(), input.size());
  EXPECT_NEAR(laid[0].front().x, 50.4f, 1e-3);
  EXPECT_NEAR(laid[0].front().y, 60, 1e-3);
  // The ends follow from the input's last point: 50.4 + 0.3 × 100 = 80.4 across and 60 + 0.2 × 100
  // = 80 up.
  EXPECT_NEAR(laid[0].back().x, 80.4f, 1e-3);
  EXPECT_NEAR(laid[0].back().y, 80, 1e-3);
}

TEST(LayoutPadStrokes, an_area_smaller_than_its_margins_still_gives_finite_points) {
  // Margins of 6 on both sides of an area 8 wide leave the lower limit, 6, above the upper limit,
  // 2.
  const auto laid = layout_pad_strokes({{{0, 0}, {1, 1}, {0.5f, 0.2f}}}, 50, 50, 8, 8);
  ASSERT_EQ(laid.size(), 1u);
  EXPECT_TRUE(all_finite(laid));
}

TEST(NormalizeStrokes, scales_by_height_and_refuses_flat_drawings) {
  const auto n = normalize_strokes({{{10, 20}, {40, 30}}, {{std::nanf(""), 25}}});
  ASSERT_TRUE(n);
  // The box is 30 wide and 10 high, so dividing by the height gives 3 by 1. The stroke whose x is
  // not a number must not disturb that box.
  EXPECT_FLOAT_EQ(n->aspect, 3);
  ASSERT_GE(n->strokes.size(), 1u);
  EXPECT_EQ(n->strokes[0], (Stroke{{0, 0}, {3, 1}}));
  // No points, a single point, a line without width and a line without height are refused alike.
  for (const std::vector<Stroke>& flat : std::vector<std::vector<Stroke>>{
           {}, {{{5, 5}}}, {{{5, 0}, {5, 9}}}, {{{0, 5}, {9, 5}}}}) {
    EXPECT_FALSE(normalize_strokes(flat));
  }
}

TEST(StrokesAtWidth, sizes_a_drawing_by_its_width) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    float width;
    float height;
  };
  const std::vector<Case> cases = {
      {"300 x 100 signature", {{{10, 10}, {310, 110}}}, 150, 50},
      {"300 x 100 initials", {{{10, 10}, {310, 110}}}, 60, 20},
      {"vertical line", {{{7, 0}, {7, 1}}}, 150, 150},
      {"horizontal line", {{{0, 4}, {200, 4}}}, 150, 0},
      {"no strokes", {}, 150, 0},
  };
  for (const Case& c : cases) {
    // The vertical line has no width to divide by; its expected 150 is the height a width of 1
    // would give.
    const SizedStrokes sized = strokes_at_width(c.strokes, c.width);
    EXPECT_FLOAT_EQ(sized.height, c.height) << c.name;
    EXPECT_TRUE(all_finite(sized.strokes)) << c.name;
  }
  const SizedStrokes moved = strokes_at_width({{{10, 10}, {310, 110}}}, 150);
  ASSERT_GE(moved.strokes.size(), 1u);
  EXPECT_EQ(moved.strokes[0], (Stroke{{0, 0}, {150, 50}}));
  // Coordinates that are not numbers do not decide where the drawing starts.
  const SizedStrokes no_y = strokes_at_width({{{2, std::nanf("")}, {4, std::nanf("")}}}, 150);
  ASSERT_GE(no_y.strokes.size(), 1u);
  ASSERT_GE(no_y.strokes[0].size(), 2u);
  // x runs from 2 to 4, so the factor is 150 / 2 = 75 and the second point lands at 150 although y
  // has no usable value.
  EXPECT_FLOAT_EQ(no_y.strokes[0][1].x, 150);
  EXPECT_TRUE(std::isfinite(no_y.height));
}

}  // namespace
}  // namespace pdfedit::signatures
