/*
 * Wraps the common ribbon button in two forms, one tied to the current tool and one that merely
 * reports its click.
 */
#include "pdf/ribbon/group_buttons.hpp"

#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {

void tool_button(state::App& app, state::Tool tool, std::string_view icon, std::string_view caption,
                 std::string_view hover_text) {
  // Taken before any click is handled, so the highlight and the toggle back to Select agree.
  const bool current = app.editing.tool == tool;
  if (ui::ribbon_button(icon, caption, hover_text, current, true, false).clicked) {
    state::set_tool(app, current ? state::Tool::Select : tool);
  }
}

bool action_button(std::string_view icon, std::string_view caption, std::string_view hover_text,
                   bool selected) {
  return ui::ribbon_button(icon, caption, hover_text, selected, true, false).clicked;
}

}  // namespace pdf::ribbon
