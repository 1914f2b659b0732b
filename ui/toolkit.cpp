#include "ui/toolkit.hpp"

#include <imgui.h>
#include <imgui_internal.h>

namespace ui {

const char* toolkit_version() { return ImGui::GetVersion(); }

bool window_shows_next_frame() {
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && window->Appearing && window->Hidden) return true;
  }
  return false;
}

}  // namespace ui
