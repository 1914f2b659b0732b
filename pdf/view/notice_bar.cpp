#include "pdf/view/notice_bar.hpp"

#include <imgui.h>

#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {

namespace {
constexpr float notice_text_size = 12.0f;
constexpr ImU32 notice_red = ui::hex_colour(ui::palette::red_600);
}  // namespace

void notice_bar(std::optional<std::string>& notice) {
  if (!notice) return;
  const std::string& text = *notice;
  const ImVec2 size = ui::paint::text_size(text, notice_text_size);
  // Centred on the dismiss button's line.
  const float button_side = 32.0f;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const auto r =
      ui::paint::reserve(ui::paint::widget_id("notice-text"), {size.x, button_side}, false);
  if (r.visible) {
    ui::paint::draw_text(*ImGui::GetWindowDrawList(),
                         {start.x, start.y + (button_side - size.y) / 2}, text, notice_text_size,
                         notice_red);
  }
  ImGui::SameLine();
  if (ui::large_icon_button("X", "Dismiss", true).clicked) notice.reset();
}

void notice_panel(std::optional<std::string>& notice) {
  if (!notice) return;
  ImGui::BeginGroup();
  notice_bar(notice);
  ImGui::EndGroup();
}

}  // namespace pdf::view
