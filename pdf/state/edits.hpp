#pragma once

// Making, committing and removing marks, and stepping through the undo history.

#include <cstdint>
#include <optional>

#include "pdf/state/app.hpp"

namespace pdf::state {

// Appends a mark with the next mark id and returns that id; a mark whose place or size is not a
// finite number is refused (none), and no id is used up for it.
std::optional<std::uint64_t> add_mark(Document& document, std::uint64_t page, float x, float y,
                                      pdfedit::MarkKind kind);

// Starts typing into a place to type, ending any previous field edit first.
void begin_field_edit(App& app, std::uint64_t page, const pdfedit::Field& field);
// Ends the field edit; one that changed nothing leaves no mark and no undo step behind.
void end_field_edit(App& app);
// Ends the typing into a text box, a comment or the page's own words.
void finish_text_edit(App& app);
void delete_selected_marks(App& app);

void undo_or_redo(App& app, bool redo);

}  // namespace pdf::state
