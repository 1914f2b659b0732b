/*
 * Checks the editing of styled runs: cutting a range, merging neighbours, finding the shared
 * style, restyling, typing and toggling a flag. Positions count characters, not bytes, and a range
 * leaves out its end. A size or family that a run does not set is left to the box, which is why an
 * unset value differs from a set one throughout. Most tests walk a table of named cases, and the
 * name is printed when a case fails.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdfedit/textbox/run_editing.hpp"

namespace pdfedit::textbox {
namespace {

// The style is empty, so size and family follow the box.
TextRun plain(std::string text) { return run_with_style(std::move(text), {}); }
TextRun bold(std::string text) { return run_with_style(std::move(text), {.bold = true}); }
TextRun underlined(std::string text) {
  return run_with_style(std::move(text), {.underline = true});
}
TextRun sized(std::string text, float size) {
  return run_with_style(std::move(text), {.size = size});
}
TextRun in(std::string text, FontChoice family) {
  return run_with_style(std::move(text), {.family = family});
}

using Runs = std::vector<TextRun>;

TEST(RunsInRange, CutsAtCharactersNotBytes) {
  struct Case {
    const char* name;
    Runs runs;
    std::size_t start, end;
    Runs expected;
  };
  // In the first case characters 3 and 4 are "lo" and 5 and 6 are "Wo", so each side keeps its own
  // style. The accented letter takes two bytes and the emoji four, yet each counts as one
  // position. Empty and reversed ranges give no runs, and an end past the text is cut back to it.
  const std::vector<Case> cases = {
      {"crossing a border", {bold("Hello"), plain("World")}, 3, 7, {bold("lo"), plain("Wo")}},
      {"a precomposed letter", {plain("a\xC3\xA9")}, 1, 2, {plain("\xC3\xA9")}},
      {"beyond the basic plane", {plain("x\xF0\x9F\x98\x80y")}, 1, 2, {plain("\xF0\x9F\x98\x80")}},
      {"past the end", {plain("abcde")}, 5, 100, {}},
      {"empty range", {plain("abcde")}, 4, 4, {}},
      {"reversed range", {plain("abcde")}, 4, 2, {}},
      {"reaching beyond the text", {plain("abc")}, 1, 100, {plain("bc")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runs_in_range(c.runs, c.start, c.end), c.expected) << c.name;
}

TEST(MergeEqualRuns, JoinsOnlyNeighboursOfEqualStyle) {
  struct Case {
    const char* name;
    Runs runs;
    Runs expected;
  };
  // The empty run goes first, which makes the two bold runs neighbours. No size and size 12 stay
  // apart even in a box of size 12, since only the unset one would follow a change of the box.
  const std::vector<Case> cases = {
      {"an empty run between bold runs", {bold("a"), plain(""), bold("b")}, {bold("ab")}},
      {"no size against size 12", {plain("a"), sized("b", 12)}, {plain("a"), sized("b", 12)}},
      {"two registered families",
       {in("a", Embedded{1}), in("b", Embedded{2})},
       {in("a", Embedded{1}), in("b", Embedded{2})}},
      {"two Helvetica runs", {in("a", Helvetica{}), in("b", Helvetica{})}, {in("ab", Helvetica{})}},
      {"all empty", {plain(""), bold("")}, {}},
      {"a NaN size equals nothing",
       {sized("a", NAN), sized("b", NAN)},
       {sized("a", NAN), sized("b", NAN)}},
  };
  for (const Case& c : cases) {
    const Runs merged = merge_equal_runs(c.runs);
    // Stops before the loop below could index past the shorter list.
    ASSERT_EQ(merged.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < merged.size(); ++i) {
      EXPECT_EQ(merged[i].text, c.expected[i].text) << c.name;
      // NaN differs even from itself, so comparing whole lists would fail on correct output. Runs
      // are compared field by field, and a NaN size is let through.
      EXPECT_TRUE(same_style(merged[i], c.expected[i]) ||
                  (merged[i].size && std::isnan(*merged[i].size)))
          << c.name;
    }
  }
}

TEST(CommonRunStyle, SharesOnlyWhatEveryRunHas) {
  // Its values differ from what the mixed cases expect, so a property that is merely not shared
  // cannot pass for the fallback. The fallback is returned only where no characters are covered.
  const RunStyle fallback{.size = 99.0f, .bold = true};
  struct Case {
    const char* name;
    Runs runs;
    Selection selection;
    RunStyle expected;
  };
  const std::vector<Case> cases = {
      {"bold and plain", {bold("a"), plain("b")}, std::nullopt, {}},
      {"size 12 and none", {sized("a", 12), plain("b")}, std::nullopt, {}},
      {"two sizes 12", {sized("a", 12), run_with_style("b", {.size = 12.0f, .bold = true})},
       std::nullopt, {.size = 12.0f}},
      {"two Times runs", {in("a", Times{}), in("b", Times{})}, std::nullopt, {.family = Times{}}},
      {"no runs", {}, std::nullopt, fallback},
      {"a selection beyond the text", {bold("ab")}, CharRange{5, 9}, fallback},
      {"the selected part only", {bold("ab"), plain("cd")}, CharRange{0, 2}, {.bold = true}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(common_run_style(c.runs, c.selection, fallback), c.expected) << c.name;
}

TEST(RestyleRunRange, ASelectionGetsTheValueAndTheWholeBoxGivesItsOwnUp) {
  // Characters 2 to 4, "cde", are cut out and given the size; the text on both sides keeps its
  // style.
  EXPECT_EQ(restyle_run_range({plain("abcdefg")}, std::nullopt, 18.0f, CharRange{2, 5}),
            (Runs{plain("ab"), sized("cde", 18), plain("fg")}));

  TextRun heading = run_with_style("Title", {.size = 18.0f, .family = Times{}});
  // With no selection a new family is not written into the runs. They lose their own family and
  // follow the box, while "Title" keeps its size of 18 because no size was passed.
  EXPECT_EQ(restyle_run_range({heading, in("body", Courier{})}, Embedded{3}, std::nullopt,
                              std::nullopt),
            (Runs{sized("Title", 18), plain("body")}));
  // A reversed selection is none: every run follows the box again.
  EXPECT_EQ(restyle_run_range({sized("ab", 9), plain("c")}, std::nullopt, 14.0f, CharRange{2, 1}),
            (Runs{plain("abc")}));
}

TEST(RunsAfterTyping, TypedCharactersTakeTheStyleTheEditImplies) {
  // A style chosen before typing; it applies even where there is no run to take a style from.
  const RunStyle bold_typing{.bold = true};
  struct Case {
    const char* name;
    Runs runs;
    const char* typed;
    std::optional<RunStyle> typing;
    Runs expected;
  };
  // The function gets the whole new text and finds the edit from the common start and end. From
  // "abcd" to "aXd" these are "a" and "d", so X replaces "bc" and takes the style of b. A pure
  // insertion takes the style of the character before it, or none at the very start. From "a" to
  // "aaa" the one old letter may count as start or end, not both. The last literal is split
  // because "\x80b" would read b as a hex digit.
  const std::vector<Case> cases = {
      {"into a new box", {}, "abc", std::nullopt, {plain("abc")}},
      {"after a toggle in an empty box", {}, "abc", bold_typing, {bold("abc")}},
      {"over a selection: the first removed character's style",
       {bold("ab"), plain("cd")}, "aXd", std::nullopt, {bold("aX"), plain("d")}},
      {"after a bold run", {bold("ab"), plain("cd")}, "abZcd", std::nullopt,
       {bold("abZ"), plain("cd")}},
      {"at the very start", {bold("ab")}, "Zab", std::nullopt, {plain("Z"), bold("ab")}},
      {"the common part is bounded", {plain("a")}, "aaa", std::nullopt, {plain("aaa")}},
      {"repeated letters keep the first run's style", {bold("a"), plain("b")}, "aab",
       std::nullopt, {bold("aa"), plain("b")}},
      {"deleting everything", {bold("ab"), plain("cd")}, "", std::nullopt, {}},
      {"a character beyond the basic plane", {bold("ab")}, "a\xF0\x9F\x98\x80" "b", std::nullopt,
       {bold("a\xF0\x9F\x98\x80" "b")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runs_after_typing(c.runs, c.typed, c.typing), c.expected) << c.name;
}

TEST(ToggleRunFlag, SetsUnlessEveryCharacterHasIt) {
  struct Case {
    const char* name;
    Runs runs;
    CharRange range;
    StyleFlag flag;
    Runs expected;
  };
  // In the third case b is underlined and c is not, so both become underlined. Toggling the same
  // range again clears both, b included, so two toggles do not restore a mixed selection. The 13
  // characters of the last case are 4 + 3 + 6.
  const std::vector<Case> cases = {
      {"underline a whole box", {plain("Hello")}, {0, 5}, StyleFlag::underline,
       {underlined("Hello")}},
      {"and take it off again", {underlined("Hello")}, {0, 5}, StyleFlag::underline,
       {plain("Hello")}},
      {"a mixed selection becomes all", {underlined("ab"), plain("cd")}, {1, 3},
       StyleFlag::underline, {underlined("abc"), plain("d")}},
      {"then none within it only", {underlined("abc"), plain("d")}, {1, 3}, StyleFlag::underline,
       {underlined("a"), plain("bcd")}},
      {"bold over three words, one bold", {plain("one "), bold("two"), plain(" three")},
       {0, 13}, StyleFlag::bold, {bold("one two three")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(toggle_run_flag(c.runs, c.range, c.flag), c.expected) << c.name;
}

}  // namespace
}  // namespace pdfedit::textbox
