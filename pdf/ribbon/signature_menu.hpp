#pragma once

// The ribbon's drop-down of saved signatures or initials, while its own code is still to come.

#include "pdf/state/app.hpp"

namespace pdf::ribbon {

// The menu's contents, inside the floating area the frame gives it.
void signature_menu_host(state::App& app, state::SignatureMenuKind kind);

}  // namespace pdf::ribbon
