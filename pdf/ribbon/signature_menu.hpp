#pragma once

// The drop-downs of the Sign and stamp group, while their own code is still to come.

#include "pdf/state/app.hpp"

namespace pdf::ribbon {

// The Signature menu's contents, inside the floating area the frame gives it.
void signature_menu_host(state::App& app);

// The Stamp menu's contents.
void stamp_menu_host(state::App& app);

}  // namespace pdf::ribbon
