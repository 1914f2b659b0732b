#include "pdf/shell/look.hpp"

#include <cstdint>

namespace pdf::shell {
namespace {

ImVec4 rgb(std::uint32_t hex, float alpha = 1.0f) {
  return ImVec4(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
                static_cast<float>((hex >> 8) & 0xff) / 255.0f,
                static_cast<float>(hex & 0xff) / 255.0f, alpha);
}

}  // namespace

void apply_look(ImGuiStyle& style) {
  ImGui::StyleColorsLight(&style);
  ImVec4* c = style.Colors;

  c[ImGuiCol_Text] = rgb(0x0f172a);
  c[ImGuiCol_TextDisabled] = rgb(0x505050);
  c[ImGuiCol_WindowBg] = rgb(0xf8fafc);  // the panels are borderless windows
  c[ImGuiCol_ChildBg] = rgb(0xf8fafc, 0.0f);
  c[ImGuiCol_PopupBg] = rgb(0xffffff);
  c[ImGuiCol_Border] = rgb(0xbebebe);
  c[ImGuiCol_BorderShadow] = rgb(0x000000, 0.0f);
  c[ImGuiCol_Separator] = rgb(0xe2e8f0);
  c[ImGuiCol_SeparatorHovered] = rgb(0x696969);
  c[ImGuiCol_SeparatorActive] = rgb(0x000000);

  // Text fields sit on the extreme background; their hover and press follow the widgets.
  c[ImGuiCol_FrameBg] = rgb(0xffffff);
  c[ImGuiCol_FrameBgHovered] = rgb(0xdcdcdc);
  c[ImGuiCol_FrameBgActive] = rgb(0xa5a5a5);

  c[ImGuiCol_Button] = rgb(0xe6e6e6);
  c[ImGuiCol_ButtonHovered] = rgb(0xdcdcdc);
  c[ImGuiCol_ButtonActive] = rgb(0xa5a5a5);
  c[ImGuiCol_CheckMark] = rgb(0x3c3c3c);
  c[ImGuiCol_SliderGrab] = rgb(0x3c3c3c);
  c[ImGuiCol_SliderGrabActive] = rgb(0x000000);

  // Selected rows carry the selection colour; an open menu or combo box is #dcdcdc.
  c[ImGuiCol_Header] = rgb(0xc7d2fe);
  c[ImGuiCol_HeaderHovered] = rgb(0xdcdcdc);
  c[ImGuiCol_HeaderActive] = rgb(0xa5a5a5);
  c[ImGuiCol_TextSelectedBg] = rgb(0xc7d2fe);
  c[ImGuiCol_NavHighlight] = rgb(0x4f46e5);
  c[ImGuiCol_DragDropTarget] = rgb(0x4f46e5);

  c[ImGuiCol_Tab] = rgb(0xe6e6e6);
  c[ImGuiCol_TabHovered] = rgb(0xdcdcdc);
  c[ImGuiCol_TabActive] = rgb(0xc7d2fe);

  c[ImGuiCol_TableRowBgAlt] = ImVec4(5 / 255.0f, 5 / 255.0f, 5 / 255.0f, 0.0f);

  style.WindowRounding = 8;
  style.ChildRounding = 8;
  style.PopupRounding = 8;
  style.FrameRounding = 8;
  style.GrabRounding = 8;
  style.TabRounding = 8;
  style.ScrollbarRounding = 8;
  style.WindowBorderSize = 1;
  style.PopupBorderSize = 1;
  style.FrameBorderSize = 0;  // widgets at rest have no outline
}

}  // namespace pdf::shell
