#include "pdfedit/redact/redacted_words.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "pdfedit/text/search.hpp"
#include "pdfedit/text/utf8.hpp"

namespace pdfedit::redact {

namespace {

bool word_character(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

std::u32string folded(std::u32string_view points) {
  return text::fold_for_find(text::utf8_of(points), false);
}

// Calls `visit(first, end)` for each word of `points`.
template <class Visit>
void for_each_word(const std::u32string& points, Visit visit) {
  std::size_t i = 0;
  while (i < points.size()) {
    if (!word_character(points[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < points.size() && word_character(points[end])) ++end;
    visit(i, end);
    i = end;
  }
}

// The spans in reading order, line by line, with each code point's span.
struct SpanText {
  std::u32string points;
  std::vector<std::size_t> span_of;
};

template <class Visit>
void for_each_line_text(const std::vector<text::TextSpan>& spans, Visit visit) {
  for (const text::TextLine& line : text::group_spans_into_lines(spans)) {
    SpanText text;
    for (std::size_t at : text::reading_order(line)) {
      for (char32_t c : text::utf8_code_points(line[at].text)) {
        text.points.push_back(c);
        text.span_of.push_back(at);
      }
    }
    visit(line, text);
  }
}

}  // namespace

WordSet words_of(std::string_view text) {
  WordSet words;
  const std::u32string points = text::utf8_code_points(text);
  for_each_word(points, [&](std::size_t first, std::size_t end) {
    words.insert(folded(std::u32string_view(points).substr(first, end - first)));
  });
  return words;
}

WordSet words_under(const std::vector<text::TextSpan>& spans, const std::vector<Rect>& boxes) {
  std::vector<Rect> normal;
  for (const Rect& b : boxes)
    normal.push_back({std::min(b.x, b.x + b.width), std::min(b.y, b.y + b.height),
                      std::fabs(b.width), std::fabs(b.height)});
  WordSet words;
  for_each_line_text(spans, [&](const text::TextLine& line, const SpanText& text) {
    std::vector<char> hit(line.size(), 0);
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Rect glyph = text::glyph_rectangle(line[i]);
      hit[i] = std::any_of(normal.begin(), normal.end(),
                           [&](const Rect& box) { return box.meets(glyph); });
    }
    for_each_word(text.points, [&](std::size_t first, std::size_t end) {
      for (std::size_t k = first; k < end; ++k) {
        if (!hit[text.span_of[k]]) continue;
        words.insert(folded(std::u32string_view(text.points).substr(first, end - first)));
        break;
      }
    });
  });
  return words;
}

void add_words_of_spans(const std::vector<text::TextSpan>& spans, WordSet& words) {
  for_each_line_text(spans, [&](const text::TextLine&, const SpanText& text) {
    for_each_word(text.points, [&](std::size_t first, std::size_t end) {
      words.insert(folded(std::u32string_view(text.points).substr(first, end - first)));
    });
  });
}

std::string replace_redacted(std::string_view text, const WordSet& redacted) {
  const std::u32string points = text::utf8_code_points(text);
  std::u32string out;
  std::size_t copied = 0;
  for_each_word(points, [&](std::size_t first, std::size_t end) {
    const std::u32string_view word = std::u32string_view(points).substr(first, end - first);
    if (!redacted.count(folded(word))) return;
    out.append(points, copied, first - copied);
    out += U"[redacted]";
    copied = end;
  });
  out.append(points, copied, std::u32string::npos);
  return text::utf8_of(out);
}

bool holds_any(std::string_view text, const WordSet& redacted) {
  if (redacted.empty()) return false;
  const WordSet words = words_of(text);
  return std::any_of(words.begin(), words.end(),
                     [&](const std::u32string& w) { return redacted.count(w) > 0; });
}

}  // namespace pdfedit::redact
