#include "pdf/ribbon/file_actions.hpp"

#include <imgui.h>
#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {

// Stands in until the file actions land: the buttons are shown and do nothing yet.
void file_group_actions(state::App&) {
  static constexpr const char* CAPTIONS[] = {"Open",          "New window", "Save a copy",
                                             "Save to files", "Email it",   "Open in Word",
                                             "Save as Word"};
  for (const char* caption : CAPTIONS) {
    ui::ribbon_button("File", caption, "Not in this version yet", false, false, false);
    ImGui::SameLine();
  }
  ImGui::NewLine();
}

}  // namespace pdf::ribbon
