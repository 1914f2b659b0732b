/*
 * Checks the shapes, positions and colours that painting an icon by name produces. Most tests go
 * through paint(), which runs paint_icon against a painter that stores each drawing call in order,
 * so a test can compare the list with hand-worked coordinates. The mapping behind those numbers is
 * (grid coordinate - 2) * k, where k is the side of the square divided by 20. The last test paints
 * into a real ImGui draw list instead and looks at the vertices it gains.
 */
#include "ui/icons.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

namespace ui {
namespace {

// One recorded drawing call. The kind decides what the other fields mean: fills are recorded as
// closed with size 0, circles as open with a single point.
struct Shape {
  enum Kind { fill, stroke, circle } kind;
  std::vector<ImVec2> points;  // a circle's centre alone
  bool closed = false;
  float size = 0;  // stroke width or circle radius
  ImU32 colour = 0;
};

class Recorder final : public IconPainter {
 public:
  std::vector<Shape> shapes;
  // The points are copied into the shape, since a span does not own them and may not outlive the
  // call.
  void fill_convex(std::span<const ImVec2> points, ImU32 colour) override {
    shapes.push_back({Shape::fill, {points.begin(), points.end()}, true, 0, colour});
  }
  void stroke(std::span<const ImVec2> points, bool closed, float width, ImU32 colour) override {
    shapes.push_back({Shape::stroke, {points.begin(), points.end()}, closed, width, colour});
  }
  void fill_circle(ImVec2 centre, float radius, ImU32 colour) override {
    shapes.push_back({Shape::circle, {centre}, false, radius, colour});
  }
};

// The partial alpha lets the colour checks notice a painter call that drops or alters the caller's
// transparency.
constexpr ImU32 ink = IM_COL32(10, 20, 30, 200);
constexpr ImU32 blue = IM_COL32(0x25, 0x63, 0xeb, 255);
constexpr ImU32 red = IM_COL32(0xdc, 0x26, 0x26, 255);
constexpr ImU32 green = IM_COL32(0x05, 0x96, 0x69, 255);

std::vector<Shape> paint(std::string_view name, ImVec2 min, ImVec2 max, bool coloured) {
  Recorder r;
  paint_icon(r, min, max, name, ink, coloured);
  return r.shapes;
}

void expect_point(ImVec2 actual, float x, float y) {
  EXPECT_NEAR(actual.x, x, 1e-4);
  EXPECT_NEAR(actual.y, y, 1e-4);
}

TEST(IconPaint, caret_in_a_nine_unit_square_is_two_segments_with_round_ends) {
  auto shapes = paint("CaretDown", {10, 20}, {19, 29}, false);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(shapes[0].kind, Shape::circle);
  // Here k = 9 / 20 = 0.45. The caret starts at grid point (6, 9.5), so x is (6 - 2) * 0.45 = 1.8
  // and y is (9.5 - 2) * 0.45 = 3.375, both added to the corner (10, 20).
  expect_point(shapes[0].points[0], 10 + 1.8f, 20 + 3.375f);
  EXPECT_NEAR(shapes[0].size, 0.36, 1e-5);
  EXPECT_EQ(shapes[1].kind, Shape::circle);
  expect_point(shapes[1].points[0], 10 + 7.2f, 20 + 3.375f);
  EXPECT_NEAR(shapes[1].size, 0.36, 1e-5);
  const Shape& line = shapes[2];
  EXPECT_EQ(line.kind, Shape::stroke);
  EXPECT_FALSE(line.closed);
  // The line is 1.6 grid units wide, 1.6 * 0.45 = 0.72, and the end circles have half that as
  // their radius.
  EXPECT_NEAR(line.size, 0.72, 1e-5);
  ASSERT_EQ(line.points.size(), 3u);
  expect_point(line.points[0], 11.8f, 23.375f);
  expect_point(line.points[1], 14.5f, 26.075f);
  expect_point(line.points[2], 17.2f, 23.375f);
  for (const Shape& s : shapes) EXPECT_EQ(s.colour, ink);
}

TEST(IconPaint, a_wide_rectangle_draws_a_square_icon_at_its_left_edge) {
  auto shapes = paint("CaretDown", {0, 0}, {32, 16}, false);
  ASSERT_EQ(shapes.size(), 3u);
  // k = 16 / 20: the icon is 16 units wide, starting at the left edge.
  expect_point(shapes[2].points[0], 4 * 0.8f, 7.5f * 0.8f);
  expect_point(shapes[2].points[2], 16 * 0.8f, 7.5f * 0.8f);
  EXPECT_NEAR(shapes[2].size, 1.28, 1e-5);
}

// Leaves out the circles, so a line counts once however many round ends it has.
std::vector<ImU32> stroke_colours(const std::vector<Shape>& shapes) {
  std::vector<ImU32> out;
  for (const Shape& s : shapes)
    if (s.kind != Shape::circle) out.push_back(s.colour);
  return out;
}

TEST(IconPaint, slots_take_accent_colours_only_when_coloured) {
  struct Case {
    const char* name;
    bool coloured;
    // Slot 4 takes accent A and slot 7 accent B. Trash has one outline in slot 1 and two lines
    // each in slots 3 and 4, which gives three ink entries and then two red ones.
    std::vector<ImU32> colours;  // of the strokes and fills, in drawing order
  } cases[] = {
      {"Check", false, {ink}},
      {"Check", true, {green}},
      {"Crop", true, {ink, blue}},  // no accent A: slot 3 stays; slot 7 takes B
      {"Crop", false, {ink, ink}},
      {"EyeSlash", true, {ink, blue, red}},
      {"EyeSlash", false, {ink, ink, ink}},
      {"Dot", true, {ink}},
      {"Dot", false, {ink}},
      {"Trash", true, {ink, ink, ink, red, red}},
  };
  for (const Case& c : cases) {
    auto shapes = paint(c.name, {0, 0}, {24, 24}, c.coloured);
    EXPECT_EQ(stroke_colours(shapes), c.colours) << c.name << (c.coloured ? " coloured" : "");
    // Round ends share their line's colour.
    for (size_t i = 0; i + 2 < shapes.size(); ++i) {
      // Both round ends come directly before their line, so two circles in a row at i and i + 1
      // belong to the shape at i + 2.
      if (shapes[i].kind == Shape::circle && shapes[i + 1].kind == Shape::circle) {
        EXPECT_EQ(shapes[i].colour, shapes[i + 2].colour) << c.name;
      }
    }
  }
}

TEST(IconPaint, dot_is_one_filled_polygon_close_to_a_circle) {
  auto shapes = paint("Dot", {0, 0}, {40, 40}, true);  // k = 2
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_EQ(shapes[0].kind, Shape::fill);
  EXPECT_GE(shapes[0].points.size(), 8u);
  for (ImVec2 p : shapes[0].points) {
    // The centre (12, 12) lands at (12 - 2) * 2 = 20 and the radius 2.5 becomes 5; the tolerance
    // leaves room for flattening.
    EXPECT_NEAR(std::hypot(p.x - 20, p.y - 20), 5.0, 0.3);
  }
}

TEST(IconPaint, closed_outlines_get_no_round_ends_and_open_lines_get_two) {
  auto shapes = paint("MagnifyingGlass", {0, 0}, {20, 20}, false);
  ASSERT_EQ(shapes.size(), 4u);
  EXPECT_EQ(shapes[0].kind, Shape::stroke);
  EXPECT_TRUE(shapes[0].closed);
  EXPECT_EQ(shapes[1].kind, Shape::circle);
  EXPECT_EQ(shapes[2].kind, Shape::circle);
  EXPECT_EQ(shapes[3].kind, Shape::stroke);
  EXPECT_FALSE(shapes[3].closed);
  // With k = 1 the handle from 15.5 to 20.5 on the grid simply shifts by 2.
  expect_point(shapes[1].points[0], 13.5f, 13.5f);
  expect_point(shapes[2].points[0], 18.5f, 18.5f);
}

TEST(IconPaint, unknown_names_and_empty_rectangles_draw_nothing) {
  // Lookup is exact: case, a missing letter, an extra letter and a trailing space all count as a
  // different name.
  for (const char* name : {"Nothing", "caretDown", "CARETDOWN", "caretdown", "CaretDow",
                           "CaretDownX", "", "CaretDown "}) {
    EXPECT_TRUE(paint(name, {0, 0}, {24, 24}, true).empty()) << '"' << name << '"';
  }
  // Zero width here, and a maximum corner before the minimum in the next case.
  EXPECT_TRUE(paint("X", {5, 5}, {5, 30}, true).empty());
  EXPECT_TRUE(paint("X", {5, 5}, {2, 2}, true).empty());
}

TEST(IconPaint, draws_into_an_imgui_draw_list) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(200, 200);
  // A null file name keeps ImGui from reading or writing its settings file during the test.
  io.IniFilename = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Asking for the pixels builds the font atlas, which NewFrame needs and no renderer backend
  // provides here.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  ImGui::NewFrame();
  ImGui::Begin("icons");
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Begin has already added the window's own vertices, so only growth beyond this count comes from
  // the icon.
  int before = list->VtxBuffer.Size;
  paint_icon(*list, ImVec2(10, 10), ImVec2(34, 34), "NoSuchIcon", ink, true);
  EXPECT_EQ(list->VtxBuffer.Size, before);
  paint_icon(*list, ImVec2(10, 10), ImVec2(34, 34), "Crop", ink, true);
  EXPECT_GT(list->VtxBuffer.Size, before);
  bool saw_ink = false, saw_blue = false;
  for (int i = before; i < list->VtxBuffer.Size; ++i) {
    // One exact match is enough, since anti-aliased edges also add vertices with a faded alpha.
    saw_ink |= list->VtxBuffer[i].col == ink;
    saw_blue |= list->VtxBuffer[i].col == blue;
  }
  EXPECT_TRUE(saw_ink);
  EXPECT_TRUE(saw_blue);
  ImGui::End();
  ImGui::EndFrame();
  ImGui::DestroyContext(context);
}

}  // namespace
}  // namespace ui
