/*
 * Keeps undo history as whole copies of the pages, marks and edits, each tagged with a serial, and
 * compares the live document with its saved copy to detect changes.
 */
#include "pdf/state/undo.hpp"

#include <algorithm>

namespace pdf::state {

UndoSnapshot take_snapshot(Document& document) {
  return UndoSnapshot{document.pages, document.next_page_key, document.marks,
                      pdfedit::document_edits_clone(document.edits),
                      ++document.last_snapshot_serial};
}

// Puts back content only; the undo and redo stacks are left to the caller.
void restore_snapshot(Document& document, UndoSnapshot snapshot) {
  document.pages = std::move(snapshot.pages);
  document.next_page_key = snapshot.next_page_key;
  document.marks = std::move(snapshot.marks);
  document.edits = std::move(snapshot.edits);
}

std::uint64_t push_undo(Document& document) {
  UndoSnapshot snapshot = take_snapshot(document);
  std::uint64_t serial = snapshot.serial;
  // The oldest snapshot goes first, making room before the new one is added.
  if (document.undo.size() >= kUndoLimit) document.undo.pop_front();
  document.undo.push_back(std::move(snapshot));
  document.redo.clear();
  return serial;
}

bool drop_undo_snapshot(Document& document, std::uint64_t serial) {
  auto found = std::find_if(document.undo.begin(), document.undo.end(),
                            [&](const UndoSnapshot& s) { return s.serial == serial; });
  if (found == document.undo.end()) return false;
  document.undo.erase(found);
  return true;
}

bool is_modified(const Document& document) {
  // Content is compared, not serials, so undoing back to the saved state reads as unmodified.
  const UndoSnapshot& saved = document.saved;
  // Cheapest tests first: this runs every frame for the window title.
  return document.replaced_bytes.has_value() || document.next_page_key != saved.next_page_key ||
         document.pages != saved.pages || document.marks != saved.marks ||
         !pdfedit::document_edits_eq(document.edits, saved.edits);
}

}  // namespace pdf::state
