#pragma once

// The Comments tab of the side panel: the comments listed, sorted and filtered.

namespace pdf::state {
struct App;
}

namespace pdf::panels {

// Draws the tab's contents inside the side panel's child window.
void comments_tab_list(state::App& app);

}  // namespace pdf::panels
