/*
 * Gives out names not yet held; the set's insert both tests a name and reserves it, so no separate
 * check is needed.
 */
#include "pdfedit/comments/note_names.hpp"

namespace pdfedit::comments {

std::string NoteNames::claim(const std::string& wanted) {
  const std::string base = wanted.empty() ? "kq" : wanted;
  if (names_.insert(base).second) return base;
  unsigned long long& n = next_.try_emplace(base, 2).first->second;
  for (;; ++n) {
    std::string name = base + "-" + std::to_string(n);
    if (names_.insert(name).second) return name;
  }
}

}  // namespace pdfedit::comments
