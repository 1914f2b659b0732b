/*
 * Checks the two ways text is laid out. Styled runs are split at their breaks into lines with
 * baselines and measured without wrapping; plain stamp lines are shrunk, wrapped and cut until
 * they fit a box. The expected numbers follow from Helvetica's glyph widths, given in thousandths
 * of the font size, and from fixed multiples of that size. A table drives the stamp cases, and
 * separate tests cover widths, bold pieces and extreme sizes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <cfloat>

#include "pdfedit/textbox/layout.hpp"

namespace pdfedit::textbox {
namespace {

// Without a size the run follows the box size given to the function under test.
TextRun run(std::string text, bool bold = false, std::optional<float> size = std::nullopt) {
  TextRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.size = size;
  return r;
}

std::vector<std::string> texts(const RunLine& line) {
  std::vector<std::string> out;
  for (const auto& r : line.runs) out.push_back(r.text);
  return out;
}

TEST(TextBoxLines, EmptyRunListGivesOneLineAtTheBoxSize) {
  const auto lines = split_runs_into_lines({}, 12);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].runs.empty());
  EXPECT_EQ(lines[0].max_size, 12);
  EXPECT_EQ(lines[0].baseline_offset, 0);
}

TEST(TextBoxLines, BreaksInsideARunKeepTheRunsStyleOnBothSides) {
  const auto lines = split_runs_into_lines({run("Hello", true), run(" world\nsecond")}, 12);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(texts(lines[0]), (std::vector<std::string>{"Hello", " world"}));
  ASSERT_GE(lines[0].runs.size(), 2u);
  EXPECT_TRUE(lines[0].runs[0].bold);
  EXPECT_FALSE(lines[0].runs[1].bold);
  EXPECT_EQ(texts(lines[1]), (std::vector<std::string>{"second"}));
  // One line down at size 12 is 1.15 × 12 = 13.8.
  EXPECT_NEAR(lines[1].baseline_offset, 13.8f, 1e-4);
}

TEST(TextBoxLines, ARunOfOnlyABreakStartsTheNextLineWithTheFollowingRun) {
  // The run holding only a break leaves no empty run behind: "b" and "c" share the second line.
  // The break that ends the last run still opens a third, empty line.
  const auto lines = split_runs_into_lines({run("a"), run("\n"), run("b"), run("c\n")}, 10);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(texts(lines[0]), (std::vector<std::string>{"a"}));
  EXPECT_EQ(texts(lines[1]), (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(lines[2].runs.empty());
}

TEST(TextBoxLines, ALargerRunMovesTheFirstBaselineDown) {
  const auto lines = split_runs_into_lines({run("Big", false, 20.0f), run("\nsmall")}, 12);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_FLOAT_EQ(lines[0].max_size, 20);
  // The baseline moves down by what the largest run exceeds the box size: 20 - 12 = 8.
  EXPECT_FLOAT_EQ(lines[0].baseline_offset, 8);
  // 8 + 1.15 × 12 = 21.8. The step takes the size 12, not the 20 of the line above, which would
  // give 8 + 23 = 31.
  EXPECT_FLOAT_EQ(lines[1].baseline_offset, 21.8f);
}

TEST(TextBoxLines, CarriageReturnAndLineFeedInTwoRunsAreTwoBreaks) {
  // The pair is split between two runs, so it is not taken as one break, and an empty line lies
  // between "a" and "b".
  const auto lines = split_runs_into_lines({run("a\r"), run("\nb")}, 12);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[1].runs.empty());
}

TEST(TextBoxWidth, RunsAreMeasuredWithoutKerningAcrossThem) {
  EXPECT_EQ(runs_width({}, Helvetica{}, 10), 0);
  // A and V are 667 wide each and kerned by -70 within one run: (667 + 667 - 70) × 10 / 1000 =
  // 12.64. Split into two runs, as on the next line, they lose the kerning and come to 13.34.
  EXPECT_NEAR(runs_width({run("AV")}, Helvetica{}, 10), 12.64f, 1e-4);
  EXPECT_NEAR(runs_width({run("A"), run("V")}, Helvetica{}, 10), 13.34f, 1e-4);
  EXPECT_NEAR(runs_width({run("A", false, 20.0f)}, Helvetica{}, 10), 13.34f, 1e-4);
}

struct StampCase {
  const char* name;
  std::vector<std::string> lines;
  float size, width, height;
  bool border, bold_first;
  float want_size;
  std::vector<std::string> want_lines;
};

// Only the TEST_P below uses this fixture; the plain TESTs named StampLayout share its name, not
// its parameters.
class StampLayout : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampLayout, ShrinksWrapsAndCutsToTheBox) {
  const auto& c = GetParam();
  const auto layout = layout_text_box(c.lines, c.size, c.width, c.height, c.border, c.bold_first);
  EXPECT_FLOAT_EQ(layout.font_size, c.want_size);
  EXPECT_FLOAT_EQ(layout.line_height, 1.2f * c.want_size);
  std::vector<std::string> got;
  for (const auto& line : layout.lines) got.push_back(line.text);
  EXPECT_EQ(got, c.want_lines);
}

// Sizes shrink no further than 5, and what still does not fit is cut. In "too_many_lines" a line
// at size 5 is 6 high, so three take 18 of the 20 and a fourth would need 24. A size that starts
// below 5 is kept: at 4 a line is 4.8 high, and one fits into 5. Blank text keeps its line,
// emptied, while no lines give none.
INSTANTIATE_TEST_SUITE_P(
    Cases, StampLayout,
    ::testing::Values(
        StampCase{"received", {"RECEIVED"}, 24, 150, 40, true, true, 19, {"RECEIVED"}},
        StampCase{"wrapped",
                  {"The quick brown fox jumps over the lazy dog"},
                  12,
                  100,
                  30,
                  false,
                  false,
                  9.5f,
                  {"The quick brown fox", "jumps over the lazy dog"}},
        StampCase{"cut_word",
                  {"Supercalifragilistic"},
                  12,
                  40,
                  100,
                  false,
                  false,
                  5,
                  {"Supercalifragili\xE2\x80\xA6"}},
        StampCase{"too_many_lines",
                  {"a", "b", "c", "d", "e", "f", "g", "h"},
                  12,
                  100,
                  20,
                  false,
                  false,
                  5,
                  {"a", "b", "c"}},
        StampCase{"blank_line", {"   "}, 12, 100, 100, false, false, 12, {""}},
        StampCase{"no_lines", {}, 12, 100, 100, false, false, 12, {}},
        StampCase{"below_five_tried_once", {"a", "b", "c"}, 4, 100, 5, false, false, 4, {"a"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StampLayout, WorkedWidthsAndPadding) {
  const auto received = layout_text_box({"RECEIVED"}, 24, 150, 40, true, true);
  ASSERT_EQ(received.lines.size(), 1u);
  EXPECT_TRUE(received.lines[0].bold);
  // The bold letters add up to 5112 thousandths: 5.112 × 19 = 97.128.
  EXPECT_NEAR(received.lines[0].width, 97.128f, 1e-3);
  // 0.45 × 19. The height decides this size: a line of 22.8 and two paddings make 39.9 of the 40,
  // while 19.25 would need 40.425 in the same proportions.
  EXPECT_NEAR(received.padding, 8.55f, 1e-4);
  const auto cut = layout_text_box({"Supercalifragilistic"}, 12, 40, 100, false, false);
  ASSERT_GE(cut.lines.size(), 1u);
  // The width includes the ellipsis. The next letter, an s of 500 thousandths, would add 2.5 at
  // size 5 and pass the 40 of the box.
  EXPECT_NEAR(cut.lines[0].width, 37.735f, 1e-3);
  const auto blank = layout_text_box({"   "}, 12, 100, 100, false, false);
  ASSERT_GE(blank.lines.size(), 1u);
  EXPECT_EQ(blank.lines[0].width, 0);
}

// Boldness follows the line given, not the line laid out, so each piece wrapped from the first
// stays bold. The unbounded height leaves the size at 12.
TEST(StampLayout, BoldFirstCoversEveryPieceOfTheFirstLineOnly) {
  const auto layout =
      layout_text_box({"one two three four five", "six"}, 12, 40, FLT_MAX, false, true);
  ASSERT_GT(layout.lines.size(), 2u);
  for (std::size_t i = 0; i + 1 < layout.lines.size(); ++i) EXPECT_TRUE(layout.lines[i].bold);
  EXPECT_EQ(layout.lines.back().text, "six");
  EXPECT_FALSE(layout.lines.back().bold);
  EXPECT_EQ(layout.font_size, 12);
}

TEST(StampLayout, SizesThatCannotStepDownAreRefusedOrCapped) {
  // Above some millions a quarter-point step vanishes in a float, so the shrinking never ended.
  const auto huge = layout_text_box({"APPROVED with thanks"}, 1e9f, 150, 40, true, false);
  EXPECT_LE(huge.font_size, largest_font_size);
  EXPECT_GE(huge.font_size, 5);
  EXPECT_FALSE(huge.lines.empty());
  // The text fits at the cap, so no shrinking hides the capped size.
  const auto capped = layout_text_box({"A"}, 1e9f, 10000, FLT_MAX, false, false);
  EXPECT_EQ(capped.font_size, largest_font_size);
  // Infinities and NaN give no lines and size 0 instead of being capped.
  for (const float size : {HUGE_VALF, -HUGE_VALF, std::nanf("")}) {
    const auto refused = layout_text_box({"APPROVED"}, size, 150, 40, true, false);
    EXPECT_TRUE(refused.lines.empty()) << size;
    EXPECT_EQ(refused.font_size, 0) << size;
  }
}

}  // namespace
}  // namespace pdfedit::textbox
