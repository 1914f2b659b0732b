#pragma once

// Making, committing and removing marks, and stepping through the undo history.

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/state/app.hpp"
#include "pdfedit/comments/note_names.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdf::state {

// Appends a mark with the next mark id and returns that id; a mark whose place or size is not a
// finite number is refused (none), and no id is used up for it.
std::optional<std::uint64_t> add_mark(Document& document, std::uint64_t page, float x, float y,
                                      pdfedit::MarkKind kind);

// A mark copied to another page, or brought in with another PDF's pages, with the id it takes
// here. A comment among them becomes one of this document's own: named by its new id, its
// replies named after it, and no longer standing for another program's notes, which stay with
// the original. Other marks pass as they are.
void take_as_copy(pdfedit::Mark& mark, std::uint64_t id);

// A mark of another PDF's pages added to the document, with the id `next_id` gives (moved past
// the number of a "kq-{number}" name kept, so that no comment made later repeats it). A comment
// keeps the name it had there, and its replies theirs, wherever no note of `names` has them:
// its counterparts answer it by that name. It stands for no other program's notes.
void take_as_added(pdfedit::Mark& mark, std::uint64_t& next_id,
                   pdfedit::comments::NoteNames& names);

// Moves the document's next mark id past every "kq-{number}" name among `items`' comments, so
// that a comment made later, named by its id, repeats none of the names read from the file.
void ids_past_comment_names(Document& document, const std::vector<pdfedit::EditableItem>& items);

// Starts typing into a place to type, ending any previous field edit first.
void begin_field_edit(App& app, std::uint64_t page, const pdfedit::Field& field);
// Ends the field edit; one that changed nothing leaves no mark and no undo step behind.
void end_field_edit(App& app);
// Ends the typing into a text box, a comment or the page's own words.
void finish_text_edit(App& app);
void delete_selected_marks(App& app);

void undo_or_redo(App& app, bool redo);

}  // namespace pdf::state
