/*
 * Checks the page view's arithmetic as plain function calls, with no window and no PDF. Page sizes
 * become rows, rows become rectangles in the scrolled content, and those rectangles tell which
 * pages are visible, which pictures to keep and which pages to draw ahead. The rest covers the
 * zoom that fits a view and the scroll offset that holds a point still. Page numbers here are
 * indices from 0, though some failure messages count from 1.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/render/page_layout.hpp"

namespace {

using pdf::render::Rect;
using pdf::render::Size;

using Rows = std::vector<std::vector<std::size_t>>;

// The cover option matters only with two pages side by side: it leaves page 0 alone and pairs up
// the rest. Without pairs each page is its own row, and no pages give no rows.
TEST(PageLayout, splits_the_page_order_into_rows) {
  struct Case {
    std::size_t pages;
    bool two_pages;
    bool cover_page;
    Rows rows;
  };
  const Case cases[] = {
      {3, true, true, {{0}, {1, 2}}},
      {3, true, false, {{0, 1}, {2}}},
      {3, false, false, {{0}, {1}, {2}}},
      {3, false, true, {{0}, {1}, {2}}},
      {1, true, true, {{0}}},
      {4, true, true, {{0}, {1, 2}, {3}}},
      {0, true, true, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pdf::render::split_page_rows(c.pages, c.two_pages, c.cover_page), c.rows)
        << c.pages << " pages, two " << c.two_pages << " cover " << c.cover_page;
  }
}

TEST(PageLayout, centres_rows_and_pages_within_a_row) {
  // A portrait and a landscape page side by side, then a cover-less pair row of one page.
  std::vector<Size> pages{{100, 200}, {200, 100}, {100, 200}};
  auto layout = pdf::render::layout_pages(pages, 2.0f, true, false, 1000);
  ASSERT_GE(layout.pages.size(), 3u);
  // Row width 200 + 24 + 400 = 624, so it starts at (1000 - 624) / 2 - 24 = 164.
  EXPECT_EQ(layout.pages[0], (Rect{164, 24, 200, 400}));
  // The row is 400 high, so the 200 high page drops by (400 - 200) / 2 = 100 from the row's top at
  // 24.
  EXPECT_EQ(layout.pages[1], (Rect{388, 124, 400, 200})) << "centred on its taller neighbour";
  EXPECT_EQ(layout.pages[2], (Rect{376, 448, 200, 400}));
  // The last row starts at 24 + 400 + 24 = 448, and 400 more plus a closing gap of 24 makes 872.
  EXPECT_EQ(layout.content, (Size{1000, 872}));
}

TEST(PageLayout, a_row_wider_than_the_view_starts_at_its_left_edge) {
  auto layout = pdf::render::layout_pages({{612, 792}}, 3.0f, false, false, 800);
  ASSERT_GE(layout.pages.size(), 1u);
  // Centring would give a negative x here, as 612 * 3 = 1836 exceeds 800, and scrolling could not
  // reach what lies left of 0.
  EXPECT_EQ(layout.pages[0].x, 0);
  EXPECT_EQ(layout.content.width, 1836) << "the view scrolls sideways over the whole page";
}

TEST(PageLayout, finds_the_visible_and_the_most_visible_page) {
  std::vector<Size> pages(5, Size{100, 100});
  auto layout = pdf::render::layout_pages(pages, 1.0f, false, false, 300);
  // Pages stand at y = 24, 148, 272, 396, 520.
  auto seen = pdf::render::visible_pages(layout, Rect{0, 200, 300, 150});
  // The view spans y 200 to 350, so it meets index 1 (148 to 248) and index 2 (272 to 372) only.
  ASSERT_EQ(seen.pages.size(), 2u);
  EXPECT_EQ(seen.first, 1u);
  EXPECT_EQ(seen.last, 2u);
  EXPECT_EQ(seen.most_visible, 2u) << "48 px of page 2 against 78 px of page 3";

  auto even = pdf::render::visible_pages(layout, Rect{0, 210, 300, 100});
  EXPECT_EQ(even.most_visible, 1u) << "38 px each: the first wins";

  auto none = pdf::render::visible_pages(layout, Rect{0, 5000, 300, 100});
  EXPECT_TRUE(none.pages.empty());
  EXPECT_FALSE(none.most_visible);
  EXPECT_TRUE(pdf::render::kept_page_indices(none, 5).empty());
}

TEST(PageLayout, keeps_the_pictures_of_two_pages_either_side_of_the_visible_ones) {
  pdf::render::Visibility seen;
  seen.first = 9;
  seen.last = 11;
  EXPECT_EQ(pdf::render::kept_page_indices(seen, 30),
            (std::vector<std::size_t>{7, 8, 9, 10, 11, 12, 13}));
  // Both ends are cut to the document: 0 - 2 stops at 0, and 1 + 2 = 3 stops at the last index, 2.
  seen.first = 0;
  seen.last = 1;
  EXPECT_EQ(pdf::render::kept_page_indices(seen, 3), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(PageLayout, fits_the_zoom_to_the_view) {
  struct Case {
    std::vector<Size> pages;
    Size viewport;
    bool two_pages;
    bool fit_page;
    float zoom;
  };
  const std::vector<Size> letter{{612, 792}, {500, 700}};
  // The width fit takes a gap of 24 on each side and rounds down to a hundredth: (1000 - 48) / 612
  // = 1.555 gives 1.55. A pair has three gaps: (1000 - 72) / (2 * 612) = 0.758 gives 0.75. The
  // page fit is bounded by height too: (700 - 48) / 792 = 0.823 gives 0.82. With nothing to
  // measure the answer is 1.4, and a page of NaN size is passed over.
  const Case cases[] = {
      {letter, {1000, 2000}, false, false, 1.55f},
      {letter, {1000, 2000}, true, false, 0.75f},
      {letter, {1000, 700}, false, true, 0.82f},
      {letter, {1000, 40}, false, true, 1.55f},             // no height left: the width fit
      {letter, {48, 700}, false, false, 1.4f},              // no width left
      {{}, {1000, 700}, false, true, 1.4f},                 // no pages
      {{{40000, 40000}}, {1248, 700}, false, true, 0.05f},  // 0.03 before clamping
      {{{10, 10}}, {1000, 700}, false, false, 3.0f},
      {{{NAN, NAN}, {612, 792}}, {1000, 2000}, false, false, 1.55f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(pdf::render::fit_zoom(c.pages, c.viewport, c.two_pages, c.fit_page), c.zoom)
        << c.viewport.width << " x " << c.viewport.height << " two " << c.two_pages;
  }
}

TEST(PageLayout, zoom_is_kept_in_range_at_a_thousandth) {
  EXPECT_FLOAT_EQ(pdf::render::clamp_zoom(1.23456f), 1.235f);
  EXPECT_FLOAT_EQ(pdf::render::clamp_zoom(7.0f), 3.0f);
  EXPECT_FLOAT_EQ(pdf::render::clamp_zoom(0.001f), 0.05f);
}

TEST(PageLayout, the_point_under_the_pointer_stays_after_a_zoom) {
  // Page 3's centre under the pointer at (400, 300) of the view; at the new zoom the page's
  // rectangle is at (100, 2000) and 600 x 800 in the content.
  auto offset = pdf::render::anchored_scroll(Rect{100, 2000, 600, 800}, {0.5f, 0.5f}, {400, 300});
  // The page's centre lies at (400, 2400) in the content; taking away the pointer's (400, 300)
  // leaves the offset.
  EXPECT_EQ(offset, (pdf::render::Point{0, 2100}));
  Rect on_screen = Rect{100, 2000, 600, 800}.moved({-offset.x, -offset.y});
  EXPECT_EQ(on_screen.x + on_screen.width * 0.5f, 400);
  EXPECT_EQ(on_screen.y + on_screen.height * 0.5f, 300);

  std::vector<pdf::render::VisiblePage> visible{{2, Rect{0, 0, 100, 100}},
                                                {3, Rect{0, 150, 100, 100}}};
  // Distance runs to the page's nearest edge: y 130 is 30 below the first page and 20 above the
  // second.
  EXPECT_EQ(pdf::render::nearest_page(visible, {50, 130}), 3u);
  EXPECT_EQ(pdf::render::nearest_page(visible, {50, 125}), 2u) << "equally near: the first";
  // The furthest scroll is content less view, 5000 - 600 = 4400.
  EXPECT_EQ(pdf::render::clamp_scroll({-5, 9000}, {1000, 5000}, {800, 600}),
            (pdf::render::Point{0, 4400}));
}

}  // namespace

TEST(PageLayout, asks_for_the_pages_ahead_of_the_travel_last_so_they_are_drawn_first) {
  struct Case {
    std::size_t first, last, count;
    bool backwards;
    std::vector<std::size_t> order;  // asked for in this order, served from the end
  };
  // In the first case the pages are drawn as 12, 13, 8, 7: nearest first in the direction of
  // travel, then nearest first behind it.
  const Case cases[] = {
      {9, 11, 30, false, {7, 8, 13, 12}},
      {9, 11, 30, true, {13, 12, 7, 8}},
      {0, 1, 30, false, {3, 2}},      // nothing before the first page
      {0, 1, 30, true, {3, 2}},
      {28, 29, 30, false, {26, 27}},  // nothing after the last
      {1, 1, 3, false, {0, 2}},
      {0, 0, 1, false, {}},
  };
  for (const Case& c : cases) {
    pdf::render::Visibility seen;
    seen.first = c.first;
    seen.last = c.last;
    EXPECT_EQ(pdf::render::pages_ahead(seen, c.count, c.backwards), c.order)
        << c.first << "-" << c.last << " of " << c.count << (c.backwards ? " back" : "");
  }
  // With no visible page there is nothing to be ahead of.
  EXPECT_TRUE(pdf::render::pages_ahead(pdf::render::Visibility{}, 30, false).empty());
}
