/*
 * Pins mark geometry to worked numbers: covered rectangles, the corners of a turned text box, the
 * slot on a dotted line, cloud and ellipse outlines, and the filtering of a page list. Y grows
 * upwards, so whatever hangs below an anchor has the smaller y. The tests share no state, only a
 * mark builder and a rectangle comparison.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "pdfedit/geometry/mark_geometry.hpp"

namespace pdfedit::geometry {
namespace {

Mark at(float x, float y, MarkKind kind) { return Mark{1, 1, x, y, std::move(kind)}; }

// A NaN side fails as well, since no comparison with NaN holds.
void expect_rect(const Bounds& got, Bounds want) {
  EXPECT_NEAR(got.min_x, want.min_x, 1e-3);
  EXPECT_NEAR(got.min_y, want.min_y, 1e-3);
  EXPECT_NEAR(got.max_x, want.max_x, 1e-3);
  EXPECT_NEAR(got.max_y, want.max_y, 1e-3);
}

TEST(MarkBounds, ByKind) {
  expect_rect(mark_bounds(at(100, 700, Comment{})), {100, 700, 120, 720});
  // A negative width reaches left: x 50 with width -20 spans 30 to 50, then half the stroke of 2
  // widens each side by 1.
  expect_rect(mark_bounds(at(50, 50, Shape{ShapeKind::Rect, -20, 10, {}, 2})), {29, 49, 51, 61});
  expect_rect(mark_bounds(at(10, 20, Highlight{30, 5, {}, 0.4f})), {10, 20, 40, 25});
  TextEdit empty;
  empty.width = 40;
  empty.height = 10;
  empty.font_size = 10;
  expect_rect(mark_bounds(at(100, 200, empty)), {99, 197.5f, 141, 210.5f});
  TextEdit three = empty;
  three.text = "a\nb\nc";
  // The bottom was 200 - 2.5 for one line; two further lines of 11.5 each lower it by 23 while the
  // top stays.
  expect_rect(mark_bounds(at(100, 200, three)), {99, 197.5f - 23, 141, 210.5f});
  // The NaN point must not count, or it would spoil the extent of the first stroke.
  Ink ink{{{{0, 0}, {10, 5}}, {{NAN, 3}}}, {}, 2};
  expect_rect(mark_bounds(at(100, 100, ink)), {99, 99, 111, 106});
}

TEST(MarkBounds, InkWithoutPointsCanBeHitNowhere) {
  const auto rect = mark_bounds(at(10, 10, Ink{{}, {}, 2}));
  EXPECT_GT(rect.min_x, rect.max_x);
  EXPECT_GT(rect.min_y, rect.max_y);
}

TEST(MarkBounds, FormFieldBlanksUseTheirBaseline) {
  FormField form;
  form.field.kind = FieldKind::Underscore;
  form.field.x = 50;
  form.field.width = 100;
  form.field.baseline = 300;
  form.field.font_size = 8;
  expect_rect(mark_bounds(at(0, 0, form)), {50, 298, 150, 310});
  form.field.kind = FieldKind::Box;
  form.field.y = 290;
  form.field.height = 20;
  expect_rect(mark_bounds(at(0, 0, form)), {50, 290, 150, 310});
}

TEST(TextBoxQuad, RotationTurnsTheCornersAboutTheAnchor) {
  TextBox box;
  box.font_size = 12;
  box.runs = {TextRun{"AV"}};
  auto mark = at(100, 100, box);
  const auto flat = *text_box_quad(mark);
  const float width = 12 * 1.264f;
  ASSERT_GE(flat.size(), 3u);
  // Corners run top left, top right, bottom right, bottom left: 100 + 12 at the top, 100 - 3
  // below.
  EXPECT_NEAR(flat[0].x, 100, 1e-3);
  EXPECT_NEAR(flat[0].y, 112, 1e-3);
  EXPECT_NEAR(flat[2].x, 100 + width, 1e-3);
  EXPECT_NEAR(flat[2].y, 97, 1e-3);

  std::get<TextBox>(mark.kind).rotation = 90;
  const auto bounds = mark_bounds(mark);
  EXPECT_NEAR(bounds.min_x, 88, 1e-3);  // the top offset now lies left of the anchor
  EXPECT_NEAR(bounds.max_x, 103, 1e-3);
  EXPECT_NEAR(bounds.max_y, 100 + width, 1e-3);
  EXPECT_FALSE(text_box_quad(at(0, 0, Comment{})));
}

TEST(TextBoxQuad, AnEmptyBoxIsAtLeastItsSizeWide) {
  TextBox box;
  box.font_size = 10;
  const auto quad = *text_box_quad(at(0, 0, box));
  ASSERT_GE(quad.size(), 4u);
  EXPECT_NEAR(quad[1].x, 10, 1e-4);
  EXPECT_NEAR(quad[3].y, -2.5f, 1e-4);
}

TEST(DottedLineSlot, PicksTheFirstLineOfFourDotsOrMore) {
  textbox::TextBoxLayout layout;
  layout.font_size = 10;
  layout.line_height = 12;
  layout.padding = 4;
  layout.lines = {{"...", 0, false},
                  {".. ..", 0, false},
                  {"Signed", 0, false},
                  {"....", 0, false},
                  {"......", 0, false}};
  // ".. .." has four dots but a space parts them, so index 3 is taken, ahead of the longer line
  // after it.
  const auto slot = find_dotted_line_slot(layout, 100, 200, 150, 80, 2);
  ASSERT_TRUE(slot);
  EXPECT_FLOAT_EQ(slot->x, 104);
  EXPECT_FLOAT_EQ(slot->y, 200 + 80 - 4 - 8.5f - 3 * 12);
  // 142 is the width less both paddings; divided by 2 it allows 71, so 28.8 wins. A divisor of 0
  // sets no cap.
  EXPECT_FLOAT_EQ(slot->height, std::min(2.4f * 12, 142.0f / 2));
  EXPECT_FLOAT_EQ(find_dotted_line_slot(layout, 0, 0, 150, 80, 0)->height, 2.4f * 12);
  layout.lines.resize(3);
  EXPECT_FALSE(find_dotted_line_slot(layout, 0, 0, 150, 80, 1));
}

TEST(Polylines, CloudAndEllipse) {
  const auto cloud = cloud_polyline(0, 0, 60, 30);
  EXPECT_EQ(cloud.size(), 193u);
  EXPECT_NEAR(cloud.back().x, cloud.front().x, 1e-3);
  EXPECT_NEAR(cloud.back().y, cloud.front().y, 1e-3);

  const auto ellipse = ellipse_polyline(0, 0, 100, -50);
  // 48 steps plus the closing point; step 12 is a quarter turn and reaches the top edge, y 0,
  // despite the negative height.
  ASSERT_EQ(ellipse.size(), 49u);
  EXPECT_NEAR(ellipse[0].x, 100, 1e-4);
  EXPECT_NEAR(ellipse[0].y, -25, 1e-4);
  EXPECT_NEAR(ellipse[12].x, 50, 1e-3);
  EXPECT_NEAR(ellipse[12].y, 0, 1e-3);
  EXPECT_NEAR(ellipse[48].x, 100, 1e-3);
  EXPECT_NEAR(ellipse[48].y, -25, 1e-3);
}

TEST(EntriesOnPages, KeepsThePageListOrderAndTheCounter) {
  PageList list;
  for (std::uint64_t key : {5, 7, 9}) list.pages.push_back(PageEntry{FilePage{key}, key, 0});
  list.next_page_key = 10;
  // The repeated 9 adds nothing, and the order follows the list rather than the request.
  const auto kept = entries_on_pages(list, {9, 5, 9});
  ASSERT_EQ(kept.pages.size(), 2u);
  EXPECT_EQ(kept.pages[0].page_key, 5u);
  EXPECT_EQ(kept.pages[1].page_key, 9u);
  EXPECT_EQ(kept.next_page_key, 10u);
  EXPECT_TRUE(entries_on_pages(list, {1}).pages.empty());
}

}  // namespace
}  // namespace pdfedit::geometry
