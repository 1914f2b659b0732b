#include "pdf/view/form_value_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <string_view>

#include "pdf/shell/screen_fonts.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {

constexpr float kSmallest = 6;
constexpr float kLargest = 36;
constexpr float kDragStep = 0.25f;

struct ToggleLook {
  ImFont* font = nullptr;
  bool underline = false;
};

// The toolkit's selectable button: shows as selected while `value` holds, a click flips it.
// The letter is drawn in its own face at the interface's size.
void toggle(std::string_view letter, std::string_view hover, bool& value, ToggleLook look) {
  const std::string id = "##" + std::string(hover);
  const float h = ImGui::GetFrameHeight();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  if (ImGui::Selectable(id.c_str(), value, 0, {h, h})) value = !value;
  const ImVec2 end = ImGui::GetItemRectMax();
  const float size = ImGui::GetFontSize();
  const ImVec2 text = ui::paint::text_size(letter, size, look.font);
  const ImVec2 corner{(at.x + end.x - text.x) / 2, (at.y + end.y - text.y) / 2};
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  ui::paint::draw_text(painter, corner, letter, size, colour, look.font);
  if (look.underline)
    painter.AddLine({corner.x, corner.y + text.y}, {corner.x + text.x, corner.y + text.y}, colour);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(hover).c_str());
  ui::record_widget({std::string(hover), ui::WidgetRole::toggle, true, value,
                     {at.x, at.y, end.x, end.y}});
}

}  // namespace

void fill_format_bar(bool& bold, bool& italic, bool& underline, float& font_size) {
  toggle("B", "Bold", bold, {ui::strong_font(), false});
  ImGui::SameLine();
  toggle("I", "Italic", italic, {shell::screen_font("pdf-i", "I"), false});
  ImGui::SameLine();
  toggle("U", "Underline", underline, {nullptr, true});
  ImGui::SameLine();
  ImGui::SetNextItemWidth(80);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::DragFloat("##fill-size", &font_size, kDragStep, kSmallest, kLargest, "%g pt",
                   ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoRoundToFormat);
  const ImVec2 end = ImGui::GetItemRectMax();
  ui::record_widget({"Size", ui::WidgetRole::text_field, true, false, {at.x, at.y, end.x, end.y}});
}

void fill_format_row(bool& bold, bool& italic, bool& underline, float& font_size) {
  ImGui::AlignTextToFramePadding();
  ImGui::BeginGroup();
  fill_format_bar(bold, italic, underline, font_size);
  ImGui::EndGroup();
}

}  // namespace pdf::view
