#pragma once

#include <string>

namespace ui {

// Places the window of this name, before it is begun: in the middle of the screen when it
// appears, and from then on with its top edge where it was, so that a window fitting itself to
// what it shows grows downward and leaves what it drew under the pointer. It never moves up to
// make room: the result is the tallest it may be below its top edge, `margin` clear of the
// screen's foot, to which its caller holds it (its contents scroll).
float place_growing_window(const std::string& window_name, float margin = 0);

// The tallest a window placed with `margin` can be.
float tallest_placed_window(float margin);

}  // namespace ui
