/*
 * Draws two radio buttons over one bool and records each for the registry; clicking the button
 * that is already chosen reports no change.
 */
#include "pdf/dialogs/link_target_choice.hpp"

#include <imgui.h>

#include "ui/widget_registry.hpp"

namespace pdf::dialogs {

bool link_target_choice(bool& web) {
  struct Choice {
    const char* label;
    bool web;
  };
  static constexpr Choice kChoices[] = {{"A web address", true}, {"A page in this PDF", false}};
  bool changed = false;
  for (const Choice& choice : kChoices) {
    // Only the second choice differs from the first one's value, so only it is moved up beside its
    // neighbour.
    if (choice.web != kChoices[0].web) ImGui::SameLine();
    const bool current = web == choice.web;
    if (ImGui::RadioButton(choice.label, current) && !current) {
      web = choice.web;
      changed = true;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ui::record_widget({choice.label, ui::WidgetRole::toggle, true, current, {min.x, min.y, max.x, max.y}});
  }
  return changed;
}

}  // namespace pdf::dialogs
