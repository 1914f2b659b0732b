#include "pdf/ribbon/signature_menu.hpp"

#include <imgui.h>

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::ribbon {

// Stands in until the saved signatures land.
void signature_menu_host(state::App&) {
  ImGui::Dummy({220, 0});
  ui::stand_in_area("Signature menu", 120.0f);
}

// Stands in until the ready-made stamps land.
void stamp_menu_host(state::App&) {
  ImGui::Dummy({220, 0});
  ui::stand_in_area("Stamp menu", 120.0f);
}

}  // namespace pdf::ribbon
