#pragma once

// Opening a file into this window and putting a document in the open one's place.

#include <filesystem>
#include <optional>

#include "pdf/state/app.hpp"

namespace pdf::state {

// Opens `path` here: office documents and pictures go to the server conversion, every other file
// is read and loaded as a PDF on a worker while the window keeps drawing, the status line saying
// "Opening {}…"; the document takes its place when it is ready (`take_opened_file`). Either way
// an open already under way is cancelled. A failure leaves the open document and sets `notice`.
void open_file(App& app, const std::filesystem::path& path);

// Stops the open under way, if any: nothing it read is kept and the open document stays.
void cancel_open(App& app);

// Takes what the open worker has sent, the document's own items among it; true when something
// arrived. With `wait`, blocks until the open has ended and the items are in.
bool take_opened_file(App& app, bool wait = false);

// Puts the open document's own items in once they are read (`Document::items_reading`); true
// when they arrived. A document whose later reading failed is closed with a notice.
bool take_later_items(App& app, bool wait = false);

// Writes the file last opened into the recent files, from the second frame after its document
// came: the write waits on the disk, which on a busy one took longer than the frame that first
// shows the document. Called at the start of each frame; it asks `shell` for the next one.
void record_opened_recent(App& app, shell::Shell& shell);
// Writes it now, if it still waits (the window closes).
void record_opened_recent_now(App& app);

// The open document takes no edit: its own items are still being read, or the older bytes a
// Discard goes back to are.
bool edits_held(const App& app);

// `next` takes the open document's place (none: nothing does). What the user was doing in the
// old one goes with it, `App::per_document` made afresh and the status line cleared, and so do
// the old bytes' page pictures and queued renders, unless `pictures_of_next`: the open asked for
// the new document's first page before the document itself arrived.
void replace_document(App& app, std::optional<Document> next, bool pictures_of_next = false);

// A document that arrives in place of another (not a save read back) is shown from its first
// page: the view's scroll, kept by the scroll area, would show a short file's last page.
void start_at_first_page(App& app);

// The page pictures and picture textures made from the document's bytes, the renders still
// queued for them and the render worker's parse of them: after the bytes were replaced.
void drop_page_pictures(App& app);

// Closes the document with nothing in its place, as `replace_document` with none does, then the
// memory left free is given back to the system.
void let_go_of_document(App& app);

}  // namespace pdf::state
