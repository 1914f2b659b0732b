#include "pdf/state/tool.hpp"

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"

namespace pdf::state {

void set_tool(App& app, Tool tool) {
  app.editing.placement_scope = ThisPage{};
  app.editing.text_selection.reset();
  app.editing.tool = tool;
  app.editing.pending_placement.reset();
  app.editing.polygon_corners.reset();
  app.ribbon.open_menu.reset();
  end_field_edit(app);
}

}  // namespace pdf::state
