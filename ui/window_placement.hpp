#pragma once

#include <string>

namespace ui {

// Places the window of this name, before it is begun: in the middle of the screen when it
// appears, and from then on with its top edge where it was, so that a window fitting itself to
// what it shows grows downward and leaves what it drew under the pointer. It moves up only as
// far as it has to to stay on the screen.
void place_growing_window(const std::string& window_name);

}  // namespace ui
