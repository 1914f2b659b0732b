/*
 * Turns the text under redaction boxes into phrases, which are lists of folded words, and finds or
 * replaces those phrases in other text. Both sides are split and folded by the same helpers, so
 * spaces and punctuation between words play no part in a match. The Redacted class holds the
 * phrase set and narrows it once, through the callback it was given, when a first match turns up
 * or the set itself is asked for. Its answers after that come from the narrowed set.
 */
#include "pdfedit/redact/redacted_words.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "pdfedit/text/search.hpp"

namespace pdfedit::redact {

namespace {

// Anything but a letter or digit ends a word, so "O'Neil" is two words, here and in the phrases
// alike.
bool word_character(char32_t c) { return u_isalnum(static_cast<UChar32>(c)) != 0; }

std::u32string folded(std::u32string_view points) {
  return text::fold_for_find(base::utf8_of(points), false);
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

// The offsets count unfolded code points, so a match on folded words can still be cut out of the
// original text.
struct Word {
  std::size_t first = 0;
  std::size_t end = 0;
  std::u32string folded;
};

std::vector<Word> words_of(const std::u32string& points) {
  std::vector<Word> words;
  for_each_word(points, [&](std::size_t first, std::size_t end) {
    words.push_back({first, end, folded(std::u32string_view(points).substr(first, end - first))});
  });
  return words;
}

// The longest phrase of `redacted` that starts at word `at`, as a count of words; 0 for none.
std::size_t phrase_at(const std::vector<Word>& words, std::size_t at, const PhraseSet& redacted) {
  std::size_t longest = 0;
  // A one-word phrase sorts before the longer ones with the same first word, so the walk starts
  // there and ends at the first phrase that opens differently.
  for (auto it = redacted.lower_bound(Phrase{words[at].folded});
       it != redacted.end() && it->front() == words[at].folded; ++it) {
    const Phrase& phrase = *it;
    // The second test also keeps words[at + k] below within range.
    if (phrase.size() <= longest || at + phrase.size() > words.size()) continue;
    bool same = true;
    for (std::size_t k = 1; k < phrase.size() && same; ++k)
      same = words[at + k].folded == phrase[k];
    if (same) longest = phrase.size();
  }
  return longest;
}

// The spans in reading order, line by line, with each code point's span.
struct SpanText {
  std::u32string points;
  // As long as `points`; each entry is an index into the line, not into the page's spans.
  std::vector<std::size_t> span_of;
};

template <class Visit>
void for_each_line_text(const std::vector<text::TextSpan>& spans, Visit visit) {
  for (const text::TextLine& line : text::group_spans_into_lines(spans)) {
    SpanText text;
    for (std::size_t at : text::reading_order(line)) {
      for (char32_t c : base::utf8_code_points(line[at].text)) {
        text.points.push_back(c);
        text.span_of.push_back(at);
      }
    }
    visit(line, text);
  }
}

enum class Kind { letter, digit };

Kind kind_of(char32_t c) { return u_isdigit(static_cast<UChar32>(c)) ? Kind::digit : Kind::letter; }

}  // namespace

// Text with no letter or digit gives an empty phrase.
Phrase phrase_of(std::string_view text) {
  Phrase phrase;
  for (Word& word : words_of(base::utf8_code_points(text)))
    phrase.push_back(std::move(word.folded));
  return phrase;
}

// A word counts whole as soon as the glyph rectangle of one of its spans meets the box. Each box
// gives a phrase for each line it touches and one joining all its lines: over "John" ending one
// line and "Smith" starting the next, it gives "john", "smith" and "john smith".
PhraseSet phrases_under(const std::vector<text::TextSpan>& spans, const std::vector<Rect>& boxes) {
  std::vector<Rect> normal;
  // A box dragged backwards has a negative size: x 10 with width -4 becomes x 6 with width 4.
  for (const Rect& b : boxes)
    normal.push_back({std::min(b.x, b.x + b.width), std::min(b.y, b.y + b.height),
                      std::fabs(b.width), std::fabs(b.height)});
  std::vector<Phrase> of_box(normal.size());
  PhraseSet phrases;
  for_each_line_text(spans, [&](const text::TextLine& line, const SpanText& text) {
    std::vector<Rect> glyphs;
    glyphs.reserve(line.size());
    for (const text::TextSpan& span : line) glyphs.push_back(text::glyph_rectangle(span));
    for (std::size_t b = 0; b < normal.size(); ++b) {
      Phrase on_line;
      for_each_word(text.points, [&](std::size_t first, std::size_t end) {
        for (std::size_t k = first; k < end; ++k) {
          if (!normal[b].meets(glyphs[text.span_of[k]])) continue;
          on_line.push_back(folded(std::u32string_view(text.points).substr(first, end - first)));
          break;
        }
      });
      of_box[b].insert(of_box[b].end(), on_line.begin(), on_line.end());
      if (!on_line.empty()) phrases.insert(std::move(on_line));
    }
  });
  for (Phrase& phrase : of_box)
    if (!phrase.empty()) phrases.insert(std::move(phrase));
  return phrases;
}

// Unlike the replacing walk, this reports shorter and overlapping phrases too, since the caller
// needs to know each one that is present.
PhraseSet phrases_in(std::string_view text, const PhraseSet& among) {
  PhraseSet found;
  if (among.empty()) return found;
  const std::vector<Word> words = words_of(base::utf8_code_points(text));
  for (std::size_t i = 0; i < words.size(); ++i) {
    for (auto it = among.lower_bound(Phrase{words[i].folded});
         it != among.end() && it->front() == words[i].folded; ++it) {
      if (i + it->size() > words.size()) continue;
      if (std::equal(it->begin(), it->end(), words.begin() + static_cast<std::ptrdiff_t>(i),
                     [](const std::u32string& a, const Word& b) { return a == b.folded; }))
        found.insert(*it);
    }
  }
  return found;
}

// Takes the longest phrase at each word and goes on after it, so replacements cannot overlap. With
// "john" and "john smith" redacted, "Mr John Smith, 42" copies points 0 to 3, skips to 13 and
// gives "Mr [redacted], 42".
std::string replace_phrases(std::string_view text, const PhraseSet& redacted) {
  const std::u32string points = base::utf8_code_points(text);
  const std::vector<Word> words = words_of(points);
  std::u32string out;
  std::size_t copied = 0;
  for (std::size_t i = 0; i < words.size();) {
    const std::size_t length = phrase_at(words, i, redacted);
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(points, copied, words[i].first - copied);
    out += U"[redacted]";
    copied = words[i + length - 1].end;
    i += length;
  }
  // A match moves `copied` past at least one character, so zero means none was found and the bytes
  // go back as they came.
  if (copied == 0) return std::string(text);
  out.append(points, copied, std::u32string::npos);
  return base::utf8_of(out);
}

bool holds_phrase(std::string_view text, const PhraseSet& redacted) {
  if (redacted.empty()) return false;
  const std::vector<Word> words = words_of(base::utf8_code_points(text));
  for (std::size_t i = 0; i < words.size(); ++i)
    if (phrase_at(words, i, redacted) > 0) return true;
  return false;
}

// Addresses run words together, so phrases are sought with their spaces removed, but only between
// edges: a word's start or end, or a turn between letters and digits. "smith42" has edges at 0, 5
// and 7, so "smith" and "42" are found and "mith" is not.
bool address_holds(std::string_view text, const PhraseSet& redacted) {
  if (redacted.empty()) return false;
  // The letters and digits alone, folded, and where each may begin or end a phrase.
  std::u32string joined;
  std::vector<char> edge;  // edge[k]: a phrase may begin at k, or end just before it
  for (const Word& word : words_of(base::utf8_code_points(text))) {
    for (std::size_t k = 0; k < word.folded.size(); ++k) {
      const bool turn = k > 0 && kind_of(word.folded[k]) != kind_of(word.folded[k - 1]);
      edge.push_back(k == 0 || turn);
      joined.push_back(word.folded[k]);
    }
  }
  // The end of the text is an edge too, which keeps the lookup past a final match in range.
  edge.push_back(1);
  for (const Phrase& phrase : redacted) {
    std::u32string compact;
    for (const auto& word : phrase) compact += word;
    if (compact.empty()) continue;
    for (std::size_t at = joined.find(compact); at != std::u32string::npos;
         at = joined.find(compact, at + 1))
      if (edge[at] && edge[at + compact.size()]) return true;
  }
  return false;
}

Redacted::Redacted(PhraseSet phrases, std::function<void(PhraseSet&)> still_shown)
    : phrases_(std::move(phrases)), still_shown_(std::move(still_shown)) {}

// The flag is set before the call, so the callback runs at most once, even if it throws. It edits
// the set in place.
void Redacted::resolve() {
  if (resolved_) return;
  resolved_ = true;
  if (still_shown_ && !phrases_.empty()) still_shown_(phrases_);
}

// The first test spares the callback's work for text that matches nothing; the second asks again,
// as the phrase may have been dropped.
bool Redacted::holds(std::string_view text) {
  if (!holds_phrase(text, phrases_)) return false;
  resolve();
  return holds_phrase(text, phrases_);
}

bool Redacted::address_holds(std::string_view text) {
  if (!redact::address_holds(text, phrases_)) return false;
  resolve();
  return redact::address_holds(text, phrases_);
}

// A match in `holds` has already narrowed the set, so phrases dropped by the callback stay in the
// text.
std::string Redacted::replace(std::string_view text) {
  if (!holds(text)) return std::string(text);
  return replace_phrases(text, phrases_);
}

const PhraseSet& Redacted::phrases() {
  resolve();
  return phrases_;
}

}  // namespace pdfedit::redact
