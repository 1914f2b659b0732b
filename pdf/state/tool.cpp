/*
 * Changes tools by resetting state held in the app's editing, per-document and ribbon parts.
 */
#include "pdf/state/tool.hpp"

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"

namespace pdf::state {

void set_tool(App& app, Tool tool) {
  app.editing.placement_scope = ThisPage{};
  app.per_document.text_selection.reset();
  app.editing.tool = tool;
  app.per_document.pending_placement.reset();
  app.per_document.polygon_corners.reset();
  app.ribbon.open_menu.reset();
  // Runs last, so the new tool is already stored.
  end_field_edit(app);
}

}  // namespace pdf::state
