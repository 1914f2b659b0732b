#pragma once

// The Find bar: the search field and its options, in a row across the window.

namespace pdf::state {
struct App;
}

namespace pdf::panels {

// Reads and clears the request to put the keyboard focus into the Find field.
void find_bar_panel(state::App& app);

}  // namespace pdf::panels
