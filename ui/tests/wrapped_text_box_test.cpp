/*
 * Checks the wrapping of text in two layers: the functions that turn a value into shown lines and
 * back, then the box driven by mouse and keys. A soft break is a newline found only in the shown
 * text, so every offset after one is larger there than in the value. The value must keep just the
 * breaks the user typed, whether the text is typed, deleted, copied or cut.
 */
#include "ui/wrapped_text_box.hpp"

#include "ui/tests/widget_test_support.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace ui {
namespace {

// Every character one unit wide: a width is a number of characters.
const CharAdvance one_each = [](unsigned int) { return 1.0f; };

// Breaks are byte offsets in the value at which a new shown line starts. In the first case "Sworn
// at " is 9 bytes and "Sydney on 1 " 12 more, giving 9 and 21. Spaces past the edge never open a
// line, a width of 0 turns wrapping off, and a line takes at least one character however narrow it
// is.
TEST(WrapLines, breaks_before_the_word_past_the_edge_and_inside_a_word_longer_than_a_line) {
  struct Case {
    const char* name;
    std::string value;
    float width;
    std::vector<std::size_t> breaks;
    std::string shown;
  } cases[] = {
      {"words", "Sworn at Sydney on 1 May", 12, {9, 21}, "Sworn at \nSydney on 1 \nMay"},
      {"a line that fits", "short words", 12, {}, "short words"},
      {"exactly the width", "abcdefghijkl", 12, {}, "abcdefghijkl"},
      {"a word longer than a line",
       "abcdefghijklmnopqrstuvwxyz",
       12,
       {12, 24},
       "abcdefghijkl\nmnopqrstuvwx\nyz"},
      {"a long word after a short one",
       "ab abcdefghijklmnop",
       12,
       {3, 15},
       "ab \nabcdefghijkl\nmnop"},
      {"spaces at the edge stay on their line",
       "abcdefghijkl    mn",
       12,
       {16},
       "abcdefghijkl    \nmn"},
      {"spaces alone", "      ", 3, {}, "      "},
      {"spaces at the start of a line", "   abcdef", 6, {3}, "   \nabcdef"},
      {"the user's line breaks",
       "first line\nsecond line is long",
       12,
       {23},
       "first line\nsecond line \nis long"},
      {"an empty line", "\n\nabc", 2, {4}, "\n\nab\nc"},
      {"two-byte characters break whole", "ééééééé", 3, {6, 12}, "ééé\nééé\né"},
      {"no width", "Sworn at Sydney", 0, {}, "Sworn at Sydney"},
      {"a character wider than the line", "ab", 0.5f, {1}, "a\nb"},
      {"empty", "", 12, {}, ""},
  };
  for (const Case& c : cases) {
    const WrappedLines lines = wrap_lines(c.value, c.width, one_each);
    EXPECT_EQ(lines.breaks, c.breaks) << c.name;
    EXPECT_EQ(lines.shown, c.shown) << c.name;
  }
}

// Each break at or before the offset adds one. Offset 8 stays 8, 9 becomes 10, past the first
// newline, and 21 becomes 23, past both.
TEST(WrapLines, the_caret_at_a_soft_break_stands_at_the_start_of_the_line_it_opens) {
  const std::vector<std::size_t> breaks{9, 21};
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0},   {8, 8},   {9, 10}, {10, 11},
                                                       {20, 21}, {21, 23}, {24, 26}};
  for (const auto& [value, shown] : cases) EXPECT_EQ(shown_offset(breaks, value), shown) << value;
  EXPECT_EQ(shown_offset({}, 5), 5u);
}

// The edited text alone can be ambiguous. When a soft break is deleted, Backspace and Delete leave
// the same text and caret, and only `backward` tells them apart: Backspace takes the space at 8,
// Delete takes the "S" at 9. A typed newline stays in the value even right beside a soft one.
TEST(WrapLines, an_edit_of_the_shown_lines_gives_the_value_without_soft_breaks) {
  // "Sworn at \nSydney on 1 \nMay" shows "Sworn at Sydney on 1 May".
  const WrappedLines before = wrap_lines("Sworn at Sydney on 1 May", 12, one_each);
  struct Case {
    const char* name;
    std::string edited;
    std::size_t caret;  // in `edited`
    bool backward;
    std::string value;
    std::size_t value_caret;
  } cases[] = {
      {"a letter typed", "Sworn at \nSydnney on 1 \nMay", 15, false, "Sworn at Sydnney on 1 May",
       14},
      {"a line break typed", "Sworn at \nSyd\nney on 1 \nMay", 14, false,
       "Sworn at Syd\nney on 1 May", 13},
      {"a line break typed beside a soft one", "Sworn at \n\nSydney on 1 \nMay", 11, false,
       "Sworn at \nSydney on 1 May", 10},
      {"Backspace at the start of a wrapped line", "Sworn at Sydney on 1 \nMay", 9, true,
       "Sworn atSydney on 1 May", 8},
      {"Delete at the end of a wrapped line", "Sworn at Sydney on 1 \nMay", 9, false,
       "Sworn at ydney on 1 May", 9},
      {"a paste over a soft break", "Sworn at Perth on 2 \nMay", 19, false,
       "Sworn at Perth on 2 May", 19},
      {"everything deleted", "", 0, true, "", 0},
      {"a letter typed after the last soft break", "Sworn at \nSydney on 1 \nMay!", 27, false,
       "Sworn at Sydney on 1 May!", 25},
  };
  for (const Case& c : cases) {
    const EditedValue value = value_after_edit(before, c.edited, c.caret, c.backward);
    EXPECT_EQ(value.value, c.value) << c.name;
    EXPECT_EQ(value.caret, c.value_caret) << c.name;
  }
}

TEST(WrapLines, the_text_between_two_shown_offsets_leaves_the_soft_breaks_out) {
  // "Sworn at \nSydney on 1 \nMay": soft breaks shown at 9 and 22.
  const WrappedLines lines = wrap_lines("Sworn at Sydney on 1 May", 12, one_each);
  // The offsets count shown bytes, soft breaks included: 9 to 10 covers only a break and gives
  // nothing. An end past the text, such as 99, stops at its end.
  const struct {
    std::size_t from, to;
    std::string text;
  } cases[] = {{0, 26, "Sworn at Sydney on 1 May"},
               {6, 16, "at Sydney"},
               {9, 10, ""},
               {10, 16, "Sydney"},
               {16, 99, " on 1 May"},
               {5, 5, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(value_between(lines, c.from, c.to), c.text) << c.from << " to " << c.to;
}

// The box's value and the text the field shows, after each frame.
struct BoxPanel {
  std::string value;
  std::string shown;
  // Counts the frames in which the box reported a change of its value.
  int changes = 0;
  // The callback holds `this`, so a BoxPanel must stay where it was made. It is declared last,
  // after the members the callback uses.
  widget_test::Panel panel{[this] {
    if (wrapped_text_box("##box", value, {200, 120})) ++changes;
    // GetItemID means the last item, so this must directly follow the box. There is no state until
    // the field has been activated, and `shown` is empty until then.
    const ImGuiInputTextState* state = ImGui::GetInputTextState(ImGui::GetItemID());
    shown = state ? std::string(state->TextA.Data) : std::string();
  }};
  testing::FrameHarness& harness() { return panel.harness(); }
  // Lays the box out, then clicks inside it to give it the focus; keys sent earlier would not
  // reach it. Tests that begin with text set `value` before calling this.
  void start() {
    harness().run_frames(2);
    harness().click_at({100, 60});
  }
};

// An empty text counts as one line, and a newline at the end opens another.
int lines_in(const std::string& text) {
  return 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(WrappedTextBox, typed_words_wrap_while_the_value_keeps_only_the_breaks_typed) {
  BoxPanel box;
  box.start();
  const std::string words = "The deponent swore this affidavit before me at Sydney";
  box.harness().type_text(words);
  EXPECT_EQ(box.value, words);
  EXPECT_GE(lines_in(box.shown), 3) << box.shown;
  for (std::size_t from = 0; from < box.shown.size();) {
    // The last line has no newline, so find gives npos and the minimum turns it into the end of
    // the text. `from` then passes the size and the loop stops.
    const std::size_t end = std::min(box.shown.find('\n', from), box.shown.size());
    const std::string line = box.shown.substr(from, end - from);
    // Spaces at the end may hang past the edge, so they are cut before measuring. For a line of
    // spaces alone, npos + 1 is 0 and nothing is left to measure.
    EXPECT_LE(widget_test::text_width(line.substr(0, line.find_last_not_of(' ') + 1),
                                      ImGui::GetFontSize()),
              200)
        << line;
    from = end + 1;
  }

  box.harness().press_key(testing::key_code(ImGuiKey_Enter));
  box.harness().type_text("on 1 May");
  EXPECT_EQ(box.value, words + "\non 1 May");

  // Undo after the lines moved cannot undo at the wrong place.
  box.harness().press_key('Z', {.ctrl = true});
  // A search backwards from 0 can match only at the start, so this asks whether the value still
  // begins with the words.
  EXPECT_EQ(box.value.rfind(words, 0), 0u) << box.value;
  EXPECT_EQ(std::count(box.value.begin(), box.value.end(), '\n'), 1) << box.value;
}

TEST(WrappedTextBox, backspace_at_the_start_of_a_wrapped_line_deletes_the_space_before_it) {
  BoxPanel box;
  box.value = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee";
  box.start();
  ASSERT_GE(lines_in(box.shown), 2) << box.shown;
  const std::size_t soft = box.shown.find('\n');
  // The caret to the start of the second line, then Backspace.
  box.harness().press_key(testing::key_code(ImGuiKey_Home), {.ctrl = true});
  // Runs soft + 1 times: `soft` steps reach the end of the first line and one more crosses the
  // soft break.
  for (std::size_t i = 0; i <= soft; ++i)
    box.harness().press_key(testing::key_code(ImGuiKey_RightArrow));
  box.harness().press_key(testing::key_code(ImGuiKey_Backspace));
  std::string expected = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee";
  // No soft break comes before this one, so the shown offset is also the offset in the value, and
  // the space is the byte before it.
  expected.erase(soft - 1, 1);
  EXPECT_EQ(box.value, expected);
  // Moving the caret and wrapping the lines again must not be reported as changes; only the
  // deletion is.
  EXPECT_EQ(box.changes, 1);
}

TEST(WrappedTextBox, copied_or_cut_lines_paste_back_without_the_soft_breaks) {
  const std::string words = "aaaaaaaa bbbbbbbb cccccccc dddddddd eeeeeeee";
  for (const char key : {'C', 'X'}) {
    SCOPED_TRACE(key);
    BoxPanel box;
    box.value = words;
    box.start();
    ASSERT_GE(lines_in(box.shown), 2) << box.shown;
    box.harness().press_key('A', {.ctrl = true});
    box.harness().press_key(key, {.ctrl = true});
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), words);
    // Drops the selection and goes to the end, so the paste adds to the text instead of replacing
    // it. After a copy the words stand twice; after a cut the box was empty and they stand once.
    box.harness().press_key(testing::key_code(ImGuiKey_End), {.ctrl = true});
    box.harness().press_key('V', {.ctrl = true});
    EXPECT_EQ(box.value, key == 'C' ? words + words : words);
  }
}

}  // namespace
}  // namespace ui
