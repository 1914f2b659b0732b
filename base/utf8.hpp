#pragma once

// UTF-8 both ways. What cannot be a Unicode scalar value (surrogates, values past U+10FFFF,
// overlong and cut-off sequences) becomes U+FFFD, so text handed on is always valid.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace base {

inline void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  const auto byte = [&](std::uint32_t b) { out += static_cast<char>(b); };
  if (c < 0x80) {
    byte(c);
  } else if (c < 0x800) {
    byte(0xC0 | (c >> 6));
    byte(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    byte(0xE0 | (c >> 12));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  } else {
    byte(0xF0 | (c >> 18));
    byte(0x80 | ((c >> 12) & 0x3F));
    byte(0x80 | ((c >> 6) & 0x3F));
    byte(0x80 | (c & 0x3F));
  }
}

// Calls `take` with each code point of `text` in order.
template <class Take>
void each_utf8_code_point(std::string_view text, Take take) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    const std::size_t extra = lead < 0x80             ? 0
                              : (lead & 0xE0) == 0xC0 ? 1
                              : (lead & 0xF0) == 0xE0 ? 2
                              : (lead & 0xF8) == 0xF0 ? 3
                                                      : 4;
    if (extra == 4 || (extra > 0 && i + extra >= text.size())) {
      take(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    bool bad = false;
    for (std::size_t k = 1; k <= extra && !bad; ++k) {
      const auto next = static_cast<std::uint8_t>(text[i + k]);
      bad = (next & 0xC0) != 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (bad || c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      take(U'\uFFFD');
      ++i;
      continue;
    }
    take(c);
    i += extra + 1;
  }
}

inline std::u32string utf8_code_points(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  each_utf8_code_point(text, [&](char32_t c) { out += c; });
  return out;
}

// Whether `text` is UTF-8 throughout: no sequence the decoding above would turn into U+FFFD.
inline bool is_valid_utf8(std::string_view text) {
  bool valid = true;
  std::size_t at = 0;
  std::string one;
  each_utf8_code_point(text, [&](char32_t c) {
    if (!valid) return;
    one.clear();
    append_utf8(one, c);
    valid = text.compare(at, one.size(), one) == 0;  // `at` stays within while valid
    at += one.size();
  });
  return valid;
}

// The text with every invalid sequence as U+FFFD, without the four bytes a code point takes in
// between: what a reader of big outside text uses.
inline std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  each_utf8_code_point(text, [&](char32_t c) { append_utf8(out, c); });
  return out;
}

inline std::string utf8_of(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : text) append_utf8(out, c);
  return out;
}

}  // namespace base
