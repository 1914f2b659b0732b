#include "pdf/ribbon/ribbon.hpp"

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::ribbon {

// Stand-ins with the ribbon's heights until its own code lands.
void top_panel(state::App& app) {
  const std::string label = app.status_text.empty() ? "Ribbon" : "Ribbon · " + app.status_text;
  ui::stand_in_area(label, app.ribbon_collapsed ? 32.0f : 104.0f);
}

void tool_hint_bar(state::App&) { ui::stand_in_area("Tool hint bar", 28.0f); }

}  // namespace pdf::ribbon
