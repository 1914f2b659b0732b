#pragma once

namespace pdf::shell {

// The scale X11 gives every window on the screen, read on a connection of its own (so on any
// thread, before the windowing library starts): the desktop's font resolution against 96 dots
// per inch. 1 without a display or a resolution set.
float desktop_font_scale();

}  // namespace pdf::shell
