#pragma once

// A toolkit context for frames with no window: the screen fonts built, nothing saved.

#include <imgui.h>

#include "pdf/shell/screen_fonts.hpp"

namespace bench {

inline ImGuiContext* headless_context(ImVec2 display) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = display;
  io.DeltaTime = 1.0f / 60;
  pdf::shell::add_screen_fonts(*io.Fonts);
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  return context;
}

}  // namespace bench
