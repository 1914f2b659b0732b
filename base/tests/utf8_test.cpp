/*
 * Checks decoding, validation and encoding against each other, with well-formed text and with each
 * kind of malformed sequence.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

TEST(BaseUtf8, what_is_no_character_reads_as_the_replacement) {
  struct Case {
    std::string bytes;
    std::u32string expected;
    bool valid = false;
  };
  // After a failure the decoder moves on by one byte, so every byte of these bad sequences gives
  // its own U+FFFD: three for the surrogate, four for the value past the end.
  const Case cases[] = {
      {"A\xC3\xA9", U"A\u00E9", true},
      {"\xF0\x9F\x98\x80", U"\U0001F600", true},
      {"\xEF\xBF\xBD", U"\uFFFD", true},                  // the replacement itself is a character
      {"\xC0\xAF", U"\uFFFD\uFFFD"},                      // overlong "/"
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"ab\xE2\x82", U"ab\uFFFD\uFFFD"},                  // cut off at the end
      {"\xFF", U"\uFFFD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8_code_points(c.bytes), c.expected) << c.bytes;
    EXPECT_EQ(base::is_valid_utf8(c.bytes), c.valid) << c.bytes;
  }
}

TEST(BaseUtf8, writing_gives_back_what_reading_took) {
  const std::u32string text = U"x\u00E9\u4E2D\U0001F600";
  EXPECT_EQ(base::utf8_code_points(base::utf8_of(text)), text);
  // A lone surrogate has no UTF-8 form, so the writer replaces it as well.
  EXPECT_EQ(base::utf8_of(U"\xD800"), "\xEF\xBF\xBD");
}

}  // namespace
