/*
 * Checks the three steps that fit text to a width: splitting at hard breaks, wrapping between
 * words, and cutting with an ellipsis. Widths are measured in Helvetica at size 10, save for one
 * test with a face that cannot be read.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfedit/fonts/line_breaking.hpp"

namespace pdfedit::fonts {
namespace {

using Lines = std::vector<std::string>;
constexpr MetricsFont helvetica = 0;

TEST(SplitLines, breaks_at_every_hard_break_and_keeps_tabs) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // "\r\n" is one break but "\n\r" is two. A break at the end leaves an empty last line, so there
  // is one line more than there are breaks.
  const Case cases[] = {
      {"", {""}},
      {"a\r\nb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n", {"a", ""}},
      {"a\tb", {"a\tb"}},
      {"a\vb\fc\u0085d\u2028e\u2029f", {"a", "b", "c", "d", "e", "f"}},
      {"\r", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

TEST(WrapText, breaks_greedily_between_words) {
  struct Case {
    std::string text;
    float max_width;
    Lines lines;
  };
  // Runs of white space shrink to one space, no-break spaces included. A word wider than the limit
  // stays whole on its own line, so a negative width gives one word per line.
  const Case cases[] = {
      {"   ", 1000, {""}},
      {"a  b", 1000, {"a b"}},
      {"\n\n", 1000, {"", "", ""}},
      {"The quick brown fox", 50, {"The quick", "brown fox"}},
      {"The quick brown fox", -1, {"The", "quick", "brown", "fox"}},
      {" \tlead\u00A0and\u2003trail\t ", 1000, {"lead and trail"}},
      {"Unbreakable", 5, {"Unbreakable"}},
      // "The quick" is exactly 43.15 wide: equal fits.
      {"The quick", 43.15f, {"The quick"}},
      {"one\ntwo three", 1000, {"one", "two three"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wrap_text(c.text, helvetica, 0, 10, c.max_width), c.lines) << c.text;
  }
}

TEST(WrapText, an_unreadable_registered_face_measures_nothing_so_every_word_joins) {
  // With every width zero, even a limit of 0 is never exceeded.
  EXPECT_EQ(wrap_text("a b c", registered_face_font, 4000000, 10, 0), Lines{"a b c"});
}

TEST(TruncateToWidth, cuts_to_the_longest_prefix_that_fits_with_an_ellipsis) {
  struct Case {
    std::string text;
    float max_width;
    std::string result;
  };
  const Case cases[] = {
      {"Hello world", 30, "Hell\u2026"},
      {"Hello world", 25, "Hel\u2026"},
      {"Hello world", 22, "H\u2026"},
      {"Hello world", 0, "H\u2026"},
      {"Hello world", 1000, "Hello world"},
      {"The quick", 43.15f, "The quick"},
      {"", -1, "\u2026"},
      {"", 0, ""},
      // Counted in code points: the accent may be cut from its letter.
      {"ee\u0301e", 22, "ee\u2026"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(truncate_to_width(c.text, helvetica, 0, 10, c.max_width), c.result)
        << c.text << " to " << c.max_width;
  }
}

}  // namespace
}  // namespace pdfedit::fonts
