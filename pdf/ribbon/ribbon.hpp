#pragma once

// The ribbon across the top of the window: the tab row with the buttons always at hand, and
// the groups of the selected tab. The current tool's hint bar below it is tool_hint_bar.hpp.

#include <functional>
#include <string_view>

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// The top panel's content, once per frame while the ribbon shows.
void top_panel(state::App& app);

// The five tabs, then the header buttons at the row's right end.
void ribbon_tab_strip(state::App& app, bool can_redo, bool can_undo, bool is_modified);

// From the left: the status text (only while unchanged), Undo, Redo, Save, collapse toggle.
void ribbon_header_buttons(state::App& app, bool can_redo, bool can_undo, bool is_modified);

// The selected tab's groups side by side, each followed by a divider.
void ribbon_groups(state::App& app, bool is_modified);

// One group: its content at least 66 high, its caption centred underneath.
void ribbon_group(std::string_view caption, const std::function<void()>& content);

}  // namespace pdf::ribbon
