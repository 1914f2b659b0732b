#pragma once

// Saving the open document.

namespace pdf::state {

struct App;

// Writes the open document with its edits over its file (`copy` false). True when it was
// written; false when nothing was saved, the reason then being in the notice ("Not saved. ...").
bool save_document(App& app, bool copy);

}  // namespace pdf::state
