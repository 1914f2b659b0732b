/*
 * Encodes text for the standard fonts by testing each character in turn: dropped, white space,
 * printable ASCII, Latin-1, then the Windows-1252 extras, with "?" as the last resort.
 */
#include "pdfedit/fonts/win_ansi.hpp"

#include <array>
#include <cstdint>

#include "base/utf8.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::fonts {

namespace {

// Windows-1252 codes 128..159; 0 where the code page has no character.
constexpr std::array<char16_t, 32> cp1252_high = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool is_dropped(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

}  // namespace

std::string encode_win_ansi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t c : base::utf8_code_points(text)) {
    // Comes first because the soft hyphen, U+00AD, would otherwise pass as a Latin-1 byte below.
    if (is_dropped(c)) continue;
    // The no-break space is held back from this test so that it keeps its own code, 0xA0, in the
    // Latin-1 branch.
    if (c != 0xA0 && text::is_white_space(c)) {
      out.push_back(' ');
    } else if (c >= 0x20 && c <= 0x7E) {
      out.push_back(static_cast<char>(c));
    } else if (c >= 0xA0 && c <= 0xFF) {
      out.push_back(static_cast<char>(static_cast<std::uint8_t>(c)));
    } else {
      char code = '?';
      for (std::size_t i = 0; i < cp1252_high.size(); ++i) {
        // Zero marks an unused code, so U+0000 must not match it. U+2019 stands at index 18 and
        // becomes 0x80 + 18 = 0x92.
        if (cp1252_high[i] != 0 && cp1252_high[i] == c) {
          code = static_cast<char>(0x80 + i);
          break;
        }
      }
      out.push_back(code);
    }
  }
  return out;
}

}  // namespace pdfedit::fonts
