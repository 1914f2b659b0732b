#include "ui/window_placement.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {

float tallest_placed_window(float margin) {
  return std::max(ImGui::GetMainViewport()->WorkSize.y - 2 * margin, 0.0f);
}

void place_growing_window(const std::string& window_name, float margin) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImGuiWindow* before = ImGui::FindWindowByName(window_name.c_str());
  // Until it has been shown at its measured size, the window's height is not known yet.
  if (!before || !before->WasActive || before->Hidden) {
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    return;
  }
  // The toolkit fits the window this frame to what its contents took in the last one.
  const float contents =
      std::max(before->DC.CursorMaxPos.y, before->DC.IdealMaxPos.y) - before->DC.CursorStartPos.y;
  const float height =
      std::min(contents + before->WindowPadding.y * 2, tallest_placed_window(margin));
  const float bottom = viewport->WorkPos.y + viewport->WorkSize.y - margin;
  const float top =
      std::max(viewport->WorkPos.y + margin, std::min(before->Pos.y, bottom - height));
  ImGui::SetNextWindowPos({viewport->GetCenter().x, top}, ImGuiCond_Always, {0.5f, 0});
}

}  // namespace ui
