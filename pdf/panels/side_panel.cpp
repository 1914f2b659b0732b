#include "pdf/panels/side_panel.hpp"

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::panels {

// Stands in until the side panel lands.
void side_panel_host(state::App& app) {
  static constexpr const char* tabs[] = {"Side panel · Pages", "Side panel · Bookmarks",
                                         "Side panel · Comments"};
  ui::stand_in_area(tabs[app.side_tab < 3 ? app.side_tab : 0], 0.0f);
}

}  // namespace pdf::panels
