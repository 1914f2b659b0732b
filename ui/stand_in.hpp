#pragma once

// A labelled area that holds a panel's place until the panel's own contents land.

#include <string_view>

namespace ui {

// Fills the current window's width at the cursor, `height` high (the rest of the window when
// 0), and writes `label` in it.
void stand_in_area(std::string_view label, float height);

}  // namespace ui
