#pragma once

namespace ui {

// The GUI toolkit's version, as the linked library reports it.
const char* toolkit_version();

// Whether a window begun in this frame is kept hidden while the toolkit measures it: it first
// shows in the next frame, which an idle window has to ask for, or the place stays blank.
bool window_shows_next_frame();

}  // namespace ui
