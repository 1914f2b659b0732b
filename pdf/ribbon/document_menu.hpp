#pragma once

// The File group's row of document commands: properties, comments in and out, the
// accessibility check, page labels, Discard and Close.

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// Draws the eight buttons in one row and runs the command of the one pressed this frame.
void document_menu(state::App& app, bool is_modified);

// What "Close" does: the document is let go once its unsaved changes are saved or given up,
// and Home shows again.
void close_document(state::App& app);

}  // namespace pdf::ribbon
