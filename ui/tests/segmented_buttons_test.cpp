/*
 * Draws strips of segments in a test panel and checks their layout, their dividers, their colours
 * and the index they answer with. The strip keeps no selection of its own here: each test passes
 * the selected flags in every frame and reads the answer from that same call. Positions come from
 * the widget records of the last frame and colours from its vertices, so a frame has to run before
 * either is looked up.
 */
#include "ui/segmented_buttons.hpp"

#include "ui/palette.hpp"
#include "ui/tests/widget_test_support.hpp"
#include "ui/widget_paint.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ui {
namespace {

using widget_test::centre;
using widget_test::colours_in;
using widget_test::Panel;

// Takes at most four flags, one for each name; a fifth would read past the array. The names are
// also the labels by which the tests find the segments.
std::vector<Segment> row(std::vector<bool> selected) {
  std::vector<Segment> segments;
  const char* names[] = {"Left", "Centre", "Right", "Justify"};
  for (std::size_t i = 0; i < selected.size(); ++i) {
    segments.push_back({SegmentIcon{"TextAlignLeft"}, names[i], selected[i]});
  }
  return segments;
}

// The divider on segment i's left edge: a line from 7 below the top to 7 above the bottom.
bool divider_before(const ImDrawData* data, const WidgetRecord& segment) {
  const WidgetRect edge{segment.rect.left - 1.4f, segment.rect.top + 6, segment.rect.left + 1.4f,
                        segment.rect.bottom - 6};
  // Only vertices count, and a line has them at its ends. The divider's ends, 7 in, fall just
  // inside an area that starts 6 in, while whatever runs along the strip's top and bottom stays
  // out.
  return colours_in(data, edge).contains(hex_colour(palette::slate_200));
}

// Mixes an icon with two kinds of text to show that content does not affect the width: each
// segment is 30 wide and starts where the one before it ends.
TEST(SegmentedButtons, lay_out_equal_segments_and_report_their_state) {
  Panel panel([] {
    segmented_buttons(
        {{SegmentIcon{"TextAlignLeft"}, "Left", true},
         {SegmentText{"B", 13.0f, nullptr, std::nullopt, false}, "Bold", false},
         {SegmentText{"U", std::nullopt, nullptr, std::nullopt, true}, "Underline", false}},
        30);
  });
  panel.harness().run_frames(2);
  const WidgetRecord left = panel.widget("Left");
  const WidgetRecord bold = panel.widget("Bold");
  const WidgetRecord underline = panel.widget("Underline");
  EXPECT_EQ(left.role, WidgetRole::toggle);
  EXPECT_TRUE(left.selected);
  EXPECT_FALSE(bold.selected);
  EXPECT_FLOAT_EQ(left.rect.width(), 30);
  EXPECT_FLOAT_EQ(left.rect.height(), SEGMENT_STRIP_HEIGHT);
  EXPECT_FLOAT_EQ(bold.rect.left, left.rect.right);
  EXPECT_FLOAT_EQ(underline.rect.left, bold.rect.right);
}

TEST(SegmentedButtons, answer_the_clicked_segment_only_in_that_frame) {
  std::vector<std::optional<std::size_t>> answers;
  Panel panel([&] { answers.push_back(segmented_buttons(row({false, false, false}), 40)); });
  panel.harness().run_frames(2);
  const WidgetRecord right = panel.widget("Right");
  // Drops the answers of the two layout frames, so that the indices below count from the click.
  answers.clear();
  panel.harness().click_at(centre(right.rect));
  panel.harness().run_frames(1);
  // One answer for each frame: click_at runs two, the press and the release, and run_frames adds
  // the third.
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers[0], std::nullopt);  // pressed, not yet released
  EXPECT_EQ(answers[1], 2u);
  EXPECT_EQ(answers[2], std::nullopt);
}

// A divider needs both its neighbours unselected. With the second segment selected, those before
// segments 1 and 2 go and the one before segment 3 stays.
TEST(SegmentedButtons, draw_dividers_only_away_from_selected_segments) {
  struct Case {
    const char* name;
    std::vector<bool> selected;
    std::vector<bool> divider;  // before segments 1, 2, 3
  };
  const Case cases[] = {
      {"none selected", {false, false, false, false}, {true, true, true}},
      {"first selected", {true, false, false, false}, {false, true, true}},
      {"second selected", {false, true, false, false}, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Panel panel([&] { segmented_buttons(row(c.selected), 40); });
    // A hovered segment may be drawn differently, so the pointer is parked inside the panel but
    // clear of the strip.
    panel.harness().move_mouse({590, 390});  // away from the strip
    panel.harness().run_frames(1);
    const char* names[] = {"Centre", "Right", "Justify"};
    for (std::size_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_EQ(divider_before(panel.harness().draw_data(), panel.widget(names[i])), c.divider[i]);
    }
  }
}

TEST(SegmentedButtons, keep_the_selected_look_under_the_pointer) {
  Panel panel([] { segmented_buttons(row({true, false}), 40); });
  panel.harness().run_frames(2);
  const WidgetRecord left = panel.widget("Left");
  panel.harness().move_mouse(centre(left.rect));
  panel.harness().run_frames(1);
  const std::set<ImU32> colours = colours_in(panel.harness().draw_data(), left.rect);
  EXPECT_TRUE(colours.contains(hex_colour(palette::white)));
}

TEST(SegmentedButtons, an_empty_row_takes_no_width_and_answers_nothing) {
  // Starts with values the strip must not give, so the test fails if the callback never runs.
  std::optional<std::size_t> answer = 7;
  float advance = -1;
  Panel panel([&] {
    const float before = ImGui::GetCursorScreenPos().x;
    answer = segmented_buttons({}, 40);
    // Returns the cursor to the end of the last item with no gap, so any width the strip took
    // would show as an advance.
    ImGui::SameLine(0, 0);
    advance = ImGui::GetCursorScreenPos().x - before;
  });
  panel.harness().run_frames(2);
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_FLOAT_EQ(advance, 0);
}

}  // namespace
}  // namespace ui
