#pragma once

#include <cstdint>

namespace ui {

// The GUI toolkit's version, as the linked library reports it.
const char* toolkit_version();

// Whether a window begun in this frame is kept hidden while the toolkit measures it: it first
// shows in the next frame, which an idle window has to ask for, or the place stays blank.
bool window_shows_next_frame();

// A number of the current toolkit context that no other context, earlier or later, shares:
// what outlives a frame is kept by it, since a new context may land where an ended one was.
std::uint64_t context_serial();

}  // namespace ui
