/*
 * Tests and trims white space in UTF-8 text by decoding it one character at a time from the front.
 * The trims return views into the caller's text, which must outlive them, and blankness is defined
 * by the same trim.
 */
#include "pdfedit/text/white_space.hpp"

#include <cstdint>

namespace pdfedit::text {
namespace {

// Decodes one UTF-8 character at `pos`, sets `len`; a malformed byte reads as itself.
char32_t decode(std::string_view s, std::size_t pos, std::size_t& len) {
  auto b = static_cast<std::uint8_t>(s[pos]);
  std::size_t extra = (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : 0;
  len = 1;
  // A sequence cut off by the end of the text also yields its first byte alone, so callers still
  // advance by one.
  if (extra == 0 || pos + extra >= s.size()) return b;
  // Keeps the lead byte's payload bits: E2 80 89 starts as 2, becomes 0x80, then 0x2009, a white
  // space of three bytes.
  char32_t c = b & (0x3F >> extra);
  for (std::size_t i = 1; i <= extra; ++i) {
    auto next = static_cast<std::uint8_t>(s[pos + i]);
    if ((next & 0xC0) != 0x80) return b;
    c = (c << 6) | (next & 0x3F);
  }
  len = extra + 1;
  return c;
}

}  // namespace

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string_view trim_white_space_end(std::string_view text) {
  // Marks the end of the last character that is not white space; scanning forwards keeps decoding
  // on character starts. "a b " ends at 3.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    bool space = is_white_space(decode(text, pos, len));
    pos += len;
    if (!space) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t len = 1;
    if (!is_white_space(decode(text, start, len))) break;
    start += len;
  }
  return trim_white_space_end(text.substr(start));
}

bool contains_white_space(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t len = 1;
    if (is_white_space(decode(text, pos, len))) return true;
    pos += len;
  }
  return false;
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

}  // namespace pdfedit::text
