#include "ui/window_placement.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ui {

float tallest_placed_window(float margin) {
  return std::max(ImGui::GetMainViewport()->WorkSize.y - 2 * margin, 0.0f);
}

float place_growing_window(const std::string& window_name, float margin) {
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  const ImGuiWindow* before = ImGui::FindWindowByName(window_name.c_str());
  // Until it has been shown at its measured size, the window's height is not known yet.
  // nor while the toolkit is still fitting it to what it holds.
  if (!before || !before->WasActive || before->Hidden || before->AutoFitFramesY > 0) {
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
    return tallest_placed_window(margin);
  }
  // A screen made smaller since may leave it no room: then it goes up as far as it must.
  const float bottom = viewport->WorkPos.y + viewport->WorkSize.y - margin;
  const float least_room = std::min(before->Size.y, tallest_placed_window(margin) * 0.5f);
  const float top =
      std::max(viewport->WorkPos.y + margin, std::min(before->Pos.y, bottom - least_room));
  ImGui::SetNextWindowPos({viewport->GetCenter().x, top}, ImGuiCond_Always, {0.5f, 0});
  return std::max(bottom - top, 0.0f);
}

}  // namespace ui
