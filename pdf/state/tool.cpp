#include "pdf/state/tool.hpp"

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"

namespace pdf::state {

void set_tool(App& app, Tool tool) {
  app.placement_scope = ThisPage{};
  app.text_selection.reset();
  app.tool = tool;
  app.pending_placement.reset();
  app.polygon_corners.reset();
  app.open_menu.reset();
  end_field_edit(app);
}

}  // namespace pdf::state
