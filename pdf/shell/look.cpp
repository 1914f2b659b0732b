#include "pdf/shell/look.hpp"

#include <cstdint>

#include "ui/palette.hpp"

namespace pdf::shell {
namespace {

namespace palette = ui::palette;

ImVec4 rgb(std::uint32_t hex, float alpha = 1.0f) {
  return ImVec4(static_cast<float>((hex >> 16) & 0xff) / 255.0f,
                static_cast<float>((hex >> 8) & 0xff) / 255.0f,
                static_cast<float>(hex & 0xff) / 255.0f, alpha);
}

}  // namespace

void apply_look(ImGuiStyle& style) {
  ImGui::StyleColorsLight(&style);
  ImVec4* c = style.Colors;

  c[ImGuiCol_Text] = rgb(palette::text);
  c[ImGuiCol_TextDisabled] = rgb(palette::quiet_foreground);
  c[ImGuiCol_WindowBg] = rgb(palette::panel);  // the panels are borderless windows
  c[ImGuiCol_ChildBg] = rgb(palette::panel, 0.0f);
  c[ImGuiCol_PopupBg] = rgb(palette::window);
  c[ImGuiCol_Border] = rgb(palette::window_outline);
  c[ImGuiCol_BorderShadow] = rgb(palette::black, 0.0f);
  c[ImGuiCol_Separator] = rgb(palette::quiet_outline);
  c[ImGuiCol_SeparatorHovered] = rgb(palette::hovered_outline);
  c[ImGuiCol_SeparatorActive] = rgb(palette::black);

  // Check boxes, radio buttons, combo boxes and the toolkit's own text fields take the
  // widgets' rest colour: with no outline, a white one would not show on a white dialog card.
  // The shared text field (ui/dialog_widgets) keeps the white of text fields, with an outline.
  c[ImGuiCol_FrameBg] = rgb(palette::at_rest);
  c[ImGuiCol_FrameBgHovered] = rgb(palette::hovered);
  c[ImGuiCol_FrameBgActive] = rgb(palette::pressed);
  c[ImGuiCol_MenuBarBg] = rgb(palette::quiet_background);
  c[ImGuiCol_TableHeaderBg] = rgb(palette::quiet_background);
  c[ImGuiCol_TableBorderLight] = rgb(palette::quiet_outline);
  c[ImGuiCol_TableBorderStrong] = rgb(palette::quiet_outline);

  c[ImGuiCol_Button] = rgb(palette::at_rest);
  c[ImGuiCol_ButtonHovered] = rgb(palette::hovered);
  c[ImGuiCol_ButtonActive] = rgb(palette::pressed);
  c[ImGuiCol_CheckMark] = rgb(palette::at_rest_foreground);
  c[ImGuiCol_SliderGrab] = rgb(palette::at_rest_foreground);
  c[ImGuiCol_SliderGrabActive] = rgb(palette::black);

  // Selected rows carry the selection colour; an open menu or combo box is #dcdcdc.
  c[ImGuiCol_Header] = rgb(palette::selection);
  c[ImGuiCol_HeaderHovered] = rgb(palette::hovered);
  c[ImGuiCol_HeaderActive] = rgb(palette::pressed);
  c[ImGuiCol_TextSelectedBg] = rgb(palette::selection);
  c[ImGuiCol_NavHighlight] = rgb(palette::selection_outline);
  c[ImGuiCol_DragDropTarget] = rgb(palette::hyperlink);

  c[ImGuiCol_Tab] = rgb(palette::at_rest);
  c[ImGuiCol_TabHovered] = rgb(palette::hovered);
  c[ImGuiCol_TabActive] = rgb(palette::selection);

  c[ImGuiCol_TableRowBgAlt] = rgb(palette::table_row_alternate, 0.0f);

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
