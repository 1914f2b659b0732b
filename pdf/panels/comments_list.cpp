#include "pdf/panels/comments_list.hpp"

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::panels {

// Stands in until the comments list lands.
void comments_tab_list(state::App&) { ui::stand_in_area("Comments list", 0.0f); }

}  // namespace pdf::panels
