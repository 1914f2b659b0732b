#pragma once

// The ribbon's drop-down of saved signatures or initials, while its own code is still to come.

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

enum class SignatureMenuKind { signature, initials };

// The menu's contents, inside the floating area the frame gives it.
void signature_menu_host(state::App& app, SignatureMenuKind kind);

}  // namespace pdf::ribbon
