#include "pdf/panels/find_bar.hpp"

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::panels {

// Stands in until searching lands.
void find_bar_panel(state::App& app) {
  app.find_focus = false;
  ui::stand_in_area("Find bar", 32.0f);
}

}  // namespace pdf::panels
