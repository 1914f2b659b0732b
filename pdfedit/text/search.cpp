#include "pdfedit/text/search.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdfedit::text {
namespace {

constexpr std::size_t kSnippetReach = 30;
constexpr char32_t kEllipsis = U'\u2026';

char32_t plain_punctuation(char32_t c) {
  if (c == 0x2018 || c == 0x2019) return U'\'';
  if (c == 0x201C || c == 0x201D) return U'"';
  if (c >= 0x2010 && c <= 0x2015) return U'-';
  return c;
}

std::u32string lower_case(std::u32string_view text) {
  bool ascii = true;
  for (char32_t c : text) ascii = ascii && c < 0x80;
  if (ascii) {
    std::u32string out(text);
    for (char32_t& c : out) {
      if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
    }
    return out;
  }
  std::u16string units;
  for (char32_t c : text) {
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  std::u16string lowered(units.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length =
      u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<int32_t>(lowered.size()),
                   reinterpret_cast<const UChar*>(units.data()), static_cast<int32_t>(units.size()),
                   "", &status);
  if (U_FAILURE(status) || length < 0) return std::u32string(text);
  lowered.resize(static_cast<std::size_t>(length));
  std::u32string out;
  for (std::size_t i = 0; i < lowered.size(); ++i) {
    char32_t c = lowered[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < lowered.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (lowered[i + 1] - 0xDC00);
      ++i;
    }
    out += c;
  }
  return out;
}

bool alphanumeric(char32_t c) {
  if (u_isUAlphabetic(static_cast<UChar32>(c))) return true;
  const int8_t type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

struct FoldedChar {
  char32_t c;
  CharSource source;
  std::size_t plain_first;  // the plain characters of the whole span
  std::size_t plain_end;
  // The hyphen that breaks a word at a line's end, and the space joining the lines after it:
  // a query may pass over them, so "agreement" finds "agree-" / "ment".
  bool soft = false;
};

struct SearchText {
  std::u32string plain;
  std::vector<FoldedChar> folded;
};

bool breaking_hyphen(char32_t c) { return c == U'-' || c == 0x00AD; }

// A letter, a hyphen ending its line, and a letter starting the next: one word broken in two.
void mark_line_end_hyphens(std::vector<FoldedChar>& folded) {
  for (std::size_t j = 2; j + 1 < folded.size(); ++j) {
    if (!folded[j].source.joining || !breaking_hyphen(folded[j - 1].c)) continue;
    if (!u_isUAlphabetic(static_cast<UChar32>(folded[j - 2].c)) ||
        !u_isUAlphabetic(static_cast<UChar32>(folded[j + 1].c)))
      continue;
    folded[j - 1].soft = true;
    folded[j].soft = true;
  }
}

// Into `text`, whose buffers are kept between pages: growing fresh ones for every page of a long
// document costs more than the search.
void search_text(const std::vector<TextLine>& lines, bool match_case, SearchText& text) {
  text.plain.clear();
  text.folded.clear();
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) {
      text.folded.push_back({U' ', {l - 1, 0, true}, text.plain.size(), text.plain.size() + 1});
      text.plain += U' ';
    }
    const TextLine& line = lines[l];
    const std::size_t plain_at = text.plain.size();
    const std::size_t folded_at = text.folded.size();
    // Read in drawing order until a span that is not one ASCII letter shows that the line may
    // read otherwise: finding that out first for every line costs about as much as the reading.
    std::vector<std::size_t> order;  // empty: drawing order
    bool checked = false;
    for (std::size_t k = 0; k < line.size(); ++k) {
      const std::size_t s = order.empty() ? k : order[k];
      const std::string& span = line[s].text;
      const std::size_t first = text.plain.size();
      // Most spans are one glyph of plain ASCII, whose folding needs no decoding.
      if (span.size() == 1 && static_cast<unsigned char>(span[0]) < 0x80) {
        const char32_t c = static_cast<unsigned char>(span[0]);
        text.plain += c;
        const char32_t folded = !match_case && c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
        text.folded.push_back({folded, {l, s, false}, first, first + 1});
        continue;
      }
      if (!checked) {
        checked = true;
        if (!drawn_in_reading_order(line)) {
          order = reading_order(line);
          text.plain.resize(plain_at);
          text.folded.resize(folded_at);
          k = static_cast<std::size_t>(-1);  // again from the line's start, in reading order
          continue;
        }
      }
      text.plain += base::utf8_code_points(span);
      const std::size_t end = text.plain.size();
      for (char32_t c : fold_for_find(span, match_case)) {
        text.folded.push_back({c, {l, s, false}, first, end});
      }
    }
  }
  mark_line_end_hyphens(text.folded);
}

struct LineRect {
  std::size_t line;
  float x0, y0, x1, y1;
};

// How far a match's box reaches below and above a glyph's baseline, in its heights: at least
// 0.22 and 0.9, and as far as the glyph's own outline goes.
float reach_below(const TextSpan& s) { return std::max(0.22f, s.ink_bottom); }
float reach_above(const TextSpan& s) { return std::max(0.9f, s.ink_top); }

// How far it reaches along the baseline from the glyph's origin: from its origin to its advance
// (at least 1), and as far either way as its outline goes.
float reach_left(const TextSpan& s) { return -s.ink_left; }
float reach_right(const TextSpan& s) { return std::max({s.advance, 1.0f, s.ink_right}); }

// The page-space box of a glyph turned by its own angle.
LineRect turned_box(std::size_t line, const TextSpan& s) {
  const float r = s.angle / 57.29577951308232f;
  const float cos_a = std::cos(r);
  const float sin_a = std::sin(r);
  const float left = reach_left(s);
  const float right = reach_right(s);
  const float below = -reach_below(s) * s.height;
  const float above = reach_above(s) * s.height;
  LineRect box{line, INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (auto [u, v] : {std::pair{left, below}, std::pair{right, below}, std::pair{left, above},
                      std::pair{right, above}}) {
    const float x = s.x + u * cos_a - v * sin_a;
    const float y = s.y + u * sin_a + v * cos_a;
    box.x0 = std::min(box.x0, x);
    box.y0 = std::min(box.y0, y);
    box.x1 = std::max(box.x1, x);
    box.y1 = std::max(box.y1, y);
  }
  return box;
}

// The UTF-8 of `text` after `out`: a snippet's pieces are mostly ASCII, written straight in.
void append_utf8_of(std::string& out, std::u32string_view text) {
  std::size_t at = out.size();
  out.resize(at + text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] >= 0x80) {
      out.resize(at);
      for (char32_t c : text.substr(i)) base::append_utf8(out, c);
      return;
    }
    out[at++] = static_cast<char>(text[i]);
  }
}

bool along_an_axis(const TextSpan& s) {
  const float a = std::fmod(std::fabs(s.angle), 90.0f);
  return a < 1 || a > 89;
}

}  // namespace

std::u32string fold_for_find(std::string_view text, bool match_case) {
  std::u32string folded = base::utf8_code_points(text);
  if (!match_case) folded = lower_case(folded);
  for (char32_t& c : folded) c = plain_punctuation(c);
  return folded;
}

Rect glyph_rectangle(const TextSpan& span) {
  const LineRect box = turned_box(0, span);
  return {box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0};
}

std::vector<Rect> match_rectangles(const std::vector<TextLine>& lines,
                                   const std::vector<CharSource>& characters) {
  std::vector<LineRect> made;
  for (const CharSource& at : characters) {
    if (at.joining || at.line >= lines.size() || at.span >= lines[at.line].size()) continue;
    const TextSpan& s = lines[at.line][at.span];
    const bool same_line = !made.empty() && made.back().line == at.line;
    if (!upright(s)) {
      // Text turned by its content: the turned glyph's own box, or boxes would miss the digits.
      // Up, down or upside down, one box holds the line's glyphs and no more; at any other
      // angle a box for the run would cover a wedge of the page beside it, so each glyph gets
      // its own.
      if (is_blank(s.text)) continue;
      const LineRect box = turned_box(at.line, s);
      if (same_line && along_an_axis(s)) {
        LineRect& last = made.back();
        last.x0 = std::min(last.x0, box.x0);
        last.y0 = std::min(last.y0, box.y0);
        last.x1 = std::max(last.x1, box.x1);
        last.y1 = std::max(last.y1, box.y1);
      } else {
        made.push_back(box);
      }
      continue;
    }
    if (same_line) {
      LineRect& last = made.back();
      const float left = s.x + reach_left(s);
      if (!std::isnan(left)) last.x0 = std::isnan(last.x0) ? left : std::min(last.x0, left);
      const float right = s.x + std::max(s.advance, s.ink_right);
      if (!std::isnan(right)) last.x1 = std::isnan(last.x1) ? right : std::max(last.x1, right);
      // A tall or deep glyph later in the word still lies wholly inside the box.
      const float bottom = s.y - s.ink_bottom * s.height;
      const float top = s.y + s.ink_top * s.height;
      if (!std::isnan(bottom)) last.y0 = std::min(last.y0, bottom);
      if (!std::isnan(top)) last.y1 = std::max(last.y1, top);
      continue;
    }
    made.push_back({at.line, s.x + reach_left(s), s.y - reach_below(s) * s.height,
                    s.x + reach_right(s), s.y + reach_above(s) * s.height});
  }
  std::vector<Rect> rects;
  rects.reserve(made.size());
  for (const LineRect& r : made) rects.push_back({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
  return rects;
}

MatchSnippet match_snippet(const std::u32string& plain, std::size_t first, std::size_t end) {
  first = std::min(first, plain.size());
  end = std::clamp(end, first, plain.size());
  // Cut out of the page's text in place: a search over a long document makes one per match.
  const std::u32string_view text(plain);
  MatchSnippet snippet;
  std::u32string_view before = text.substr(0, first);
  const bool cut_before = first > kSnippetReach;
  if (cut_before) {
    before.remove_prefix(first - kSnippetReach);
    const std::size_t space = before.find(U' ');
    if (space != std::u32string_view::npos) before.remove_prefix(space + 1);
  } else {
    while (!before.empty() && is_white_space(before.front())) before.remove_prefix(1);
  }
  if (cut_before) base::append_utf8(snippet.before, kEllipsis);
  append_utf8_of(snippet.before, before);
  append_utf8_of(snippet.hit, text.substr(first, end - first));
  std::u32string_view after = text.substr(end, kSnippetReach);
  const bool cut = end + kSnippetReach < plain.size();
  if (cut) {
    const std::size_t space = after.rfind(U' ');
    after = space == std::u32string_view::npos ? std::u32string_view() : after.substr(0, space);
  } else {
    while (!after.empty() && is_white_space(after.back())) after.remove_suffix(1);
  }
  append_utf8_of(snippet.after, after);
  if (cut) base::append_utf8(snippet.after, kEllipsis);
  return snippet;
}

std::vector<TextMatch> find_text_matches(const std::vector<TextLine>& lines, std::string_view query,
                                         bool match_case, bool whole_words) {
  const std::u32string wanted = fold_for_find(trim_white_space(query), match_case);
  if (wanted.empty()) return {};
  thread_local SearchText text;
  search_text(lines, match_case, text);
  const std::vector<FoldedChar>& folded = text.folded;
  const std::size_t n = wanted.size();
  std::vector<TextMatch> matches;
  std::size_t p = 0;
  while (p + n <= folded.size()) {
    // Compare the query at p, passing over a line-end hyphen and its joining space where the
    // query does not have them; `e` ends up one past the last character matched.
    std::size_t e = p;
    std::size_t k = 0;
    while (k < n && e < folded.size()) {
      if (folded[e].c == wanted[k]) {
        ++k;
        ++e;
      } else if (folded[e].soft && k > 0) {
        ++e;
      } else {
        break;
      }
    }
    bool same = k == n;
    if (same && whole_words) {
      same = !((p > 0 && !folded[p - 1].source.joining && alphanumeric(folded[p - 1].c)) ||
               (e < folded.size() && !folded[e].source.joining && alphanumeric(folded[e].c)));
    }
    if (!same) {
      ++p;
      continue;
    }
    std::vector<CharSource> sources;
    sources.reserve(e - p);
    for (std::size_t i = p; i < e; ++i) sources.push_back(folded[i].source);
    matches.push_back({match_rectangles(lines, sources),
                       match_snippet(text.plain, folded[p].plain_first, folded[e - 1].plain_end)});
    p = e;
  }
  return matches;
}

}  // namespace pdfedit::text
