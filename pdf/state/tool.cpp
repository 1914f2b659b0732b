#include "pdf/state/tool.hpp"

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"

namespace pdf::state {

void set_tool(App& app, Tool tool) {
  app.text_selection.reset();
  app.text_drag.reset();
  app.pending_placement.reset();
  app.placement_scope = ThisPage{};
  app.signature_menu_kind.reset();
  app.tool = tool;
  end_field_edit(app);
}

}  // namespace pdf::state
