#pragma once

// Word and phrase search over one page's lines, with the rectangles that cover each match and
// the words around it. The lines are read in reading order and joined with one space, so a
// phrase may run across spans and lines; nothing is cached between calls.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"

namespace pdfedit::text {

// The words shown for a match: up to 30 characters either side, cut at a space, with "…".
struct MatchSnippet {
  std::string before;
  std::string hit;
  std::string after;
  bool operator==(const MatchSnippet&) const = default;
};

struct TextMatch {
  // Page space, y the bottom edge; one per line touched, and one per glyph of a line that runs
  // at a slant, whose glyphs one upright box would not hug.
  std::vector<Rect> rects;
  MatchSnippet snippet;
  bool operator==(const TextMatch&) const = default;
};

// Where one character of a page's search text came from: a span of a line, or the one space
// that joins two lines.
struct CharSource {
  std::size_t line = 0;
  std::size_t span = 0;
  bool joining = false;
  bool operator==(const CharSource&) const = default;
};

// Lower-cased unless `match_case` (full Unicode case mapping), then typographic quotes and
// dashes made plain, so that either kind finds the other.
std::u32string fold_for_find(std::string_view text, bool match_case);

// The page-space box Find gives one glyph: its outline's box, and at least from 0.22 of its
// height below the baseline to 0.9 above, and its advance (at least 1) along it.
Rect glyph_rectangle(const TextSpan& span);

std::vector<Rect> match_rectangles(const std::vector<TextLine>& lines,
                                   const std::vector<CharSource>& characters);

// `plain` is the page's search text; [first, end) the characters of the match.
MatchSnippet match_snippet(const std::u32string& plain, std::size_t first, std::size_t end);

// Every match of the trimmed query, earliest first, never overlapping.
std::vector<TextMatch> find_text_matches(const std::vector<TextLine>& lines,
                                         std::string_view query, bool match_case,
                                         bool whole_words);

}  // namespace pdfedit::text
