#pragma once

// The ribbon across the top of the window and the current tool's hint bar below it.

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// The tab row (with the status text at its right end) and, unless collapsed, the groups.
void top_panel(state::App& app);

// The current tool's name, hint and options.
void tool_hint_bar(state::App& app);

}  // namespace pdf::ribbon
