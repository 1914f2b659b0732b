#pragma once

// What the Find bar looks for and what it found: the query, its options or a pattern kind, and
// every match of the document with the words around it. The matches are one search's cache,
// kept while the query, the options, the pattern and the document's bytes stay the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/model/page_entry.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/text/page_text.hpp"
#include "pdfedit/text/patterns.hpp"
#include "pdfedit/text/search.hpp"

namespace pdf::state {

using pdfedit::text::FindOptions;
using pdfedit::text::PatternKind;

// The pattern kinds in menu order with the names the bar shows.
struct PatternName {
  PatternKind kind;
  std::string_view name;
};
inline constexpr PatternName kPatternNames[] = {
    {PatternKind::EmailAddresses, "Email addresses"},
    {PatternKind::PhoneNumbers, "Phone numbers"},
    {PatternKind::CardNumbers, "Card numbers"},
    {PatternKind::Dates, "Dates"},
};
std::string_view pattern_name(PatternKind kind);

// One match: the key of its page (which stays with the page when pages move) and its
// rectangles in page space, one per text line it touches.
struct PageMatch {
  std::uint64_t page = 0;
  std::vector<pdfedit::Rect> rects;
  bool operator==(const PageMatch&) const = default;
};

struct FindState {
  std::string query;
  std::string searched_query;
  std::vector<PageMatch> matches;
  std::vector<pdfedit::text::MatchSnippet> snippets;  // one per match, same order
  std::size_t current = 0;
  FindOptions searched_options;
  FindOptions options;
  bool open = false;
  bool show_all = false;
  bool focus_requested = false;
  std::optional<PatternKind> pattern;  // none: the query is looked for
  std::optional<PatternKind> searched_pattern;
  // The bytes the matches were found in: other bytes (text read from scans, inserted pages, a
  // discard) make the next refresh search again.
  base::SharedBytes searched_bytes;
  // Pages of the page order (by key) not searched yet, their words still being read.
  std::set<std::uint64_t> unread_pages;
  bool operator==(const FindState&) const = default;
};

// Back to the state at start, keeping the options shown by the chips.
void reset_find(FindState& find);

// Drops the matches so that the next refresh searches the document again.
void forget_matches(FindState& find);

// Position of the first page entry with `key`, or none.
std::optional<std::size_t> page_position_of_key(const std::vector<pdfedit::PageEntry>& pages,
                                                std::uint64_t key);

}  // namespace pdf::state
