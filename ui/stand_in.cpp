/*
 * Paints a rounded box with a caption centred in it on the window's draw list, then reserves the
 * same space in the layout.
 */
#include "ui/stand_in.hpp"

#include <imgui.h>

#include <algorithm>
#include <string>

#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace ui {

void stand_in_area(std::string_view label, float height) {
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const ImVec2 available = ImGui::GetContentRegionAvail();
  // Both sides are kept at 1 or more, since a full window can leave no room.
  const ImVec2 size{std::max(available.x, 1.0f), height > 0 ? height : std::max(available.y, 1.0f)};
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 end{start.x + size.x, start.y + size.y};
  painter.AddRectFilled(start, end, ui::hex_colour(palette::slate_200, 120), 4.0f);
  painter.AddRect(start, end, ui::hex_colour(palette::slate_400), 4.0f);
  const std::string text(label);
  const ImVec2 text_size = ImGui::CalcTextSize(text.c_str());
  painter.AddText({start.x + (size.x - text_size.x) / 2, start.y + (size.y - text_size.y) / 2},
                  ui::hex_colour(palette::slate_700), text.c_str());
  // Painting does not move the cursor; this does, so what follows lands below.
  ImGui::Dummy(size);
}

}  // namespace ui
