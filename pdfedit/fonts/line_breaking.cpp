/*
 * Breaks text into lines and fits them to a width. wrap_text first takes the hard lines from
 * split_lines and then fills each with words, while truncate_to_width shortens a single line. All
 * cutting is done on code points, so a multi-byte UTF-8 character is never split.
 */
#include "pdfedit/fonts/line_breaking.hpp"

#include "base/utf8.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::fonts {

namespace {

bool is_line_break(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

constexpr std::string_view ellipsis = "\xE2\x80\xA6";

}  // namespace

std::vector<std::string> split_lines(std::string_view text) {
  // Starting with one line makes empty text give one empty line, and a break at the end leave an
  // empty last one.
  std::vector<std::string> lines(1);
  const std::u32string chars = base::utf8_code_points(text);
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    if (is_line_break(c)) {
      lines.emplace_back();
    } else if (c == 0x0D) {
      lines.emplace_back();
      // CR LF is one break: "a\r\nb" gives two lines, not three.
      if (i + 1 < chars.size() && chars[i + 1] == 0x0A) ++i;
    } else {
      base::append_utf8(lines.back(), c);
    }
  }
  return lines;
}

std::vector<std::string> wrap_text(std::string_view text, MetricsFont font, std::uint32_t face,
                                   float size, float max_width) {
  std::vector<std::string> out;
  for (const std::string& line : split_lines(text)) {
    std::string current;
    const std::u32string chars = base::utf8_code_points(line);
    std::size_t i = 0;
    while (i < chars.size()) {
      while (i < chars.size() && text::is_white_space(chars[i])) ++i;
      if (i == chars.size()) break;
      std::size_t end = i;
      while (end < chars.size() && !text::is_white_space(chars[end])) ++end;
      const std::string word = base::utf8_of(std::u32string_view(chars).substr(i, end - i));
      i = end;
      if (current.empty()) {
        current = word;
        continue;
      }
      std::string candidate = current + ' ' + word;
      // The whole candidate is measured again, not the word added to a running width, so the space
      // is counted too.
      if (text_width(font, face, candidate, size) > max_width) {
        out.push_back(std::move(current));
        current = word;
      } else {
        current = std::move(candidate);
      }
    }
    // Pushed even when empty, so a blank line in the text keeps its place.
    out.push_back(std::move(current));
  }
  return out;
}

std::string truncate_to_width(std::string_view text, MetricsFont font, std::uint32_t face,
                              float size, float max_width) {
  if (text_width(font, face, text, size) <= max_width) return std::string(text);
  const std::u32string chars = base::utf8_code_points(text);
  // Counts down, so the first fit is the longest. "abcd" is tried as "abcd…", "abc…" and "ab…";
  // "a…" is then returned without being measured.
  for (std::size_t n = chars.size(); n >= 2; --n) {
    std::string candidate = base::utf8_of(std::u32string_view(chars).substr(0, n));
    candidate += ellipsis;
    if (text_width(font, face, candidate, size) <= max_width) return candidate;
  }
  std::string result = base::utf8_of(std::u32string_view(chars).substr(0, 1));
  result += ellipsis;
  return result;
}

}  // namespace pdfedit::fonts
