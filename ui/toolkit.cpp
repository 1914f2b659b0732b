#include "ui/toolkit.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

namespace ui {
namespace {

// The serial rides on a hook of the context, so it ends with the context; the hook does nothing.
void carries_serial(ImGuiContext*, ImGuiContextHook*) {}

}  // namespace

const char* toolkit_version() { return ImGui::GetVersion(); }

bool window_shows_next_frame() {
  for (const ImGuiWindow* window : GImGui->Windows) {
    if (window->Active && window->Appearing && window->Hidden) return true;
  }
  return false;
}

std::uint64_t context_serial() {
  static std::uint64_t last = 0;
  ImGuiContext& g = *GImGui;
  for (const ImGuiContextHook& hook : g.Hooks) {
    if (hook.Callback == &carries_serial) return reinterpret_cast<std::uintptr_t>(hook.UserData);
  }
  ImGuiContextHook hook;
  hook.Type = ImGuiContextHookType_Shutdown;
  hook.Callback = &carries_serial;
  hook.UserData = reinterpret_cast<void*>(static_cast<std::uintptr_t>(++last));
  ImGui::AddContextHook(&g, &hook);
  return last;
}

}  // namespace ui
