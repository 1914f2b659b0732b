#pragma once

// What the ribbon's group contents share.

#include <string_view>

#include "pdf/state/tool.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// A button that stands for a tool: selected while the tool is current; a click makes the tool
// current, or Select when it already was.
void tool_button(state::App& app, state::Tool tool, std::string_view icon, std::string_view caption,
                 std::string_view hover_text);

// A ribbon button that is never selected and always enabled; true when clicked.
bool action_button(std::string_view icon, std::string_view caption, std::string_view hover_text,
                   bool selected = false);

}  // namespace pdf::ribbon
