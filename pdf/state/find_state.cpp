/*
 * Resets the Find bar's state in two strengths, whole or results only, and looks up pattern names
 * and page positions.
 */
#include "pdf/state/find_state.hpp"

namespace pdf::state {

std::string_view pattern_name(PatternKind kind) {
  for (const PatternName& entry : kPatternNames) {
    if (entry.kind == kind) return entry.name;
  }
  return {};
}

void reset_find(FindState& find) {
  // The next line replaces the whole struct, so the options are copied out first.
  const FindOptions kept = find.options;
  find = FindState{};
  find.options = kept;
}

void forget_matches(FindState& find) {
  find.matches.clear();
  find.snippets.clear();
  // An index into the old matches must not outlive them.
  find.current = 0;
  find.searched_query.clear();
  find.searched_options = {};
  find.searched_pattern.reset();
  find.searched_bytes.reset();
  find.unread_pages.clear();
}

std::optional<std::size_t> page_position_of_key(const std::vector<pdfedit::PageEntry>& pages,
                                                std::uint64_t key) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (pages[i].page_key == key) return i;
  }
  return std::nullopt;
}

}  // namespace pdf::state
