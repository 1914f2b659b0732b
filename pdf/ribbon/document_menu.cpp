#include "pdf/ribbon/document_menu.hpp"

#include <imgui.h>

#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"

namespace pdf::ribbon {

// Stands in until the document commands land: the buttons are shown, greyed, and do nothing.
void document_menu(state::App&, bool) {
  struct Entry {
    const char* icon;
    const char* caption;
  };
  static constexpr Entry ENTRIES[] = {{"File", "Document properties"},
                                      {"Export", "Export comments"},
                                      {"Export", "Export as FDF"},
                                      {"Upload", "Import comments"},
                                      {"Check", "Accessibility check"},
                                      {"ListNumbers", "Page labels"},
                                      {"Trash", "Discard"},
                                      {"X", "Close"}};
  for (const Entry& entry : ENTRIES) {
    ui::ribbon_button(entry.icon, entry.caption, "Not in this version yet", false, false, false);
    ImGui::SameLine();
  }
  ImGui::NewLine();
}

}  // namespace pdf::ribbon
