#pragma once

// Undo snapshots and change tracking of the open document.

#include <cstdint>

#include "pdf/state/open_document.hpp"

namespace pdf::state {

UndoSnapshot take_snapshot(Document& document);
void restore_snapshot(Document& document, UndoSnapshot snapshot);

// Records the state before an edit: at most kUndoLimit snapshots are kept, and redo is emptied.
// Returns the new snapshot's serial, for `drop_undo_snapshot`.
std::uint64_t push_undo(Document& document);

// Takes the snapshot with this serial off the undo stack, wherever it stands; false when it is no
// longer there (undone, or pushed out by the limit).
bool drop_undo_snapshot(Document& document, std::uint64_t serial);

// Whether there is anything to save: replaced bytes, or a page order, next page key, marks or
// edits that differ from the saved snapshot.
bool is_modified(const Document& document);

}  // namespace pdf::state
