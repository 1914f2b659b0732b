/*
 * Joins a page's lines into one UTF-8 string, runs the chosen kind's PCRE2 expression over it and
 * turns each hit into rectangles and a snippet. The engine reports byte offsets, so the string
 * carries tables that lead each byte back to its span and to a character offset. Hits must also
 * pass a digit check before they are kept. Compiled expressions are shared by the whole process,
 * while the joined text and match data belong to one call.
 */
#include "pdfedit/text/patterns.hpp"

// Must come before the include: it selects the 8-bit library, whose code units are UTF-8 bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>
#include <string>

#include "base/utf8.hpp"

namespace pdfedit::text {
namespace {

// A bare alternation, so it must stay inside the group that `expression_of` puts round it.
constexpr const char* kMonths =
    "January|February|March|April|May|June|July|August|September|October|November|December|"
    "Jan|Feb|Mar|Apr|Jun|Jul|Aug|Sep|Sept|Oct|Nov|Dec";

std::string expression_of(PatternKind kind) {
  switch (kind) {
    case PatternKind::EmailAddresses:
      return R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})";
    case PatternKind::PhoneNumbers:
      // Looser than a phone number: "12-34" fits too, and `accepted` drops it for having only 4
      // digits.
      return R"((?:\+\d{1,3}[ -]?)?(?:\(\d{1,4}\)[ -]?)?\d{2,4}(?:[ -]?\d{2,4}){1,3})";
    case PatternKind::CardNumbers:
      return R"(\d(?:[ -]?\d){12,18})";
    case PatternKind::Dates:
      return std::string(R"(\b\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}\b|\b\d{1,2} (?:)") + kMonths +
             R"()\.? \d{4}\b)";
  }
  return {};
}

// One kind's expression, compiled and JIT-compiled on first use and then shared by every
// thread: compiled code is read-only while matching.
struct Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* limits = nullptr;

  explicit Compiled(PatternKind kind) {
    const std::string pattern = expression_of(kind);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                         PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS, &error, &offset, nullptr);
    // Both pointers stay null then; the search tests `code`, and the free functions accept null.
    if (!code) return;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without the JIT it still matches, slower
    limits = pcre2_match_context_create(nullptr);
    // Without a context the match runs under PCRE2's default limits.
    if (limits) {
      pcre2_set_match_limit(limits, kPatternMatchLimit);
      pcre2_set_depth_limit(limits, kPatternMatchLimit / 100);
    }
  }
  ~Compiled() {
    pcre2_match_context_free(limits);
    pcre2_code_free(code);
  }
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
};

// The first call compiles all four kinds, whichever is asked for; initialisation of local statics
// is thread-safe.
const Compiled& compiled(PatternKind kind) {
  static const Compiled email(PatternKind::EmailAddresses);
  static const Compiled phone(PatternKind::PhoneNumbers);
  static const Compiled card(PatternKind::CardNumbers);
  static const Compiled dates(PatternKind::Dates);
  switch (kind) {
    case PatternKind::EmailAddresses:
      return email;
    case PatternKind::PhoneNumbers:
      return phone;
    case PatternKind::CardNumbers:
      return card;
    case PatternKind::Dates:
      break;
  }
  return dates;
}

// Written to by every match, so each search makes its own instead of sharing it as `Compiled` is
// shared.
struct MatchData {
  pcre2_match_data* data;
  explicit MatchData(const pcre2_code* code)
      : data(pcre2_match_data_create_from_pattern(code, nullptr)) {}
  ~MatchData() { pcre2_match_data_free(data); }
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
};

struct PatternText {
  std::string bytes;
  std::vector<CharSource> sources;        // one per byte
  std::vector<std::size_t> chars_before;  // characters before each byte offset, and the end
  std::u32string plain;
};

// For "é1" the bytes are C3 A9 31 and `chars_before` is 0, 0, 1, 2: both bytes of "é" share an
// entry. Lines are joined by a space marked `joining`, so a match may run across a line end, and
// that space gets no rectangle.
PatternText pattern_text(const std::vector<TextLine>& lines) {
  PatternText text;
  auto add = [&](char32_t c, CharSource source) {
    const std::size_t before = text.bytes.size();
    base::append_utf8(text.bytes, c);
    for (std::size_t i = before; i < text.bytes.size(); ++i) {
      text.sources.push_back(source);
      text.chars_before.push_back(text.plain.size());
    }
    // Only after the loop, so that the entries count the characters before this one.
    text.plain += c;
  };
  for (std::size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) add(U' ', {l - 1, 0, true});
    for (std::size_t s : reading_order(lines[l])) {
      // Re-encoded, so a bad sequence in a span cannot make the engine refuse the whole page.
      for (char32_t c : base::utf8_code_points(lines[l][s].text)) add(c, {l, s, false});
    }
  }
  // Lets a match that ends at the very end of the text look up its end offset.
  text.chars_before.push_back(text.plain.size());
  return text;
}

// Counts ASCII digits only, though `\d` also matches other scripts' digits under PCRE2_UCP; such
// digits count for nothing here.
bool accepted(PatternKind kind, std::string_view matched) {
  std::string digits;
  for (char c : matched) {
    if (c >= '0' && c <= '9') digits += c;
  }
  switch (kind) {
    case PatternKind::PhoneNumbers:
      return digits.size() >= 8 && digits.size() <= 12;
    case PatternKind::CardNumbers:
      return digits.size() >= 13 && digits.size() <= 19 && passes_luhn(digits);
    case PatternKind::EmailAddresses:
    case PatternKind::Dates:
      break;
  }
  return true;
}

}  // namespace

// Expects ASCII digits only. "59" passes: 9, then 5 doubled to 10 and reduced to 1, sums to 10. An
// empty string passes too, so `accepted` checks the length first.
bool passes_luhn(std::string_view digits) {
  int sum = 0;
  bool doubled = false;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    int d = *it - '0';
    if (doubled) {
      d *= 2;
      if (d > 9) d -= 9;
    }
    sum += d;
    doubled = !doubled;
  }
  return sum % 10 == 0;
}

std::vector<TextMatch> find_pattern_matches(const std::vector<TextLine>& lines, PatternKind kind) {
  const Compiled& expression = compiled(kind);
  if (!expression.code || lines.empty()) return {};
  const PatternText text = pattern_text(lines);
  MatchData match(expression.code);
  if (!match.data) return {};
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.bytes.data());
  std::vector<TextMatch> matches;
  PCRE2_SIZE offset = 0;
  while (offset <= text.bytes.size()) {
    const int rc = pcre2_match(expression.code, subject, text.bytes.size(), offset, 0, match.data,
                               expression.limits);
    // No match, or a limit reached: either way this page is done.
    if (rc < 0) break;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
    const std::size_t start = ovector[0];
    const std::size_t end = ovector[1];
    // An empty match would repeat forever, so step on by one whole character; PCRE2 needs a start
    // offset on a character boundary.
    if (end <= start) {
      offset = end + 1;
      while (offset < text.bytes.size() && (text.bytes[offset] & 0xC0) == 0x80) ++offset;
      continue;
    }
    // Set before the check, so a rejected match is passed over whole, not searched again from
    // inside.
    offset = end;
    if (!accepted(kind, std::string_view(text.bytes).substr(start, end - start))) continue;
    std::vector<CharSource> sources(text.sources.begin() + static_cast<std::ptrdiff_t>(start),
                                    text.sources.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<Rect> rects = match_rectangles(lines, sources);
    if (rects.empty()) continue;
    matches.push_back({std::move(rects), match_snippet(text.plain, text.chars_before[start],
                                                       text.chars_before[end])});
  }
  return matches;
}

}  // namespace pdfedit::text
