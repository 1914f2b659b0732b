#include "ui/toolkit.hpp"

#include <imgui.h>

namespace ui {

const char* toolkit_version() { return ImGui::GetVersion(); }

}  // namespace ui
