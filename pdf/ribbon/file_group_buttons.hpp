#pragma once

// The File group's action buttons: open, new window, save a copy, save to files, e-mail, and
// the Word documents.

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// Draws the seven buttons in one row and runs the action of the one pressed this frame.
void file_group_actions(state::App& app);

}  // namespace pdf::ribbon
