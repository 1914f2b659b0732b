/*
 * Draws the crop dialog's body for one frame and edits the caller's settings in place. Margins are
 * stored in points but typed in millimetres, so the fields convert through shown_millimetres on
 * the way in and multiply back only after an edit. The button row comes last and asks
 * crop_enabled, so it judges the margins and page list as this frame's edits left them.
 */
#include "pdf/dialogs/crop_window.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

#include "pdf/dialogs/dialog_fields.hpp"
#include "pdfedit/stamping/page_list.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::dialogs {
namespace {

void crop_margin_fields(pdfedit::CropSettings& crop) {
  struct Margin {
    const char* caption;
    float* points;
  };
  const Margin margins[] = {{"Top", &crop.top},
                            {"Right", &crop.right},
                            {"Bottom", &crop.bottom},
                            {"Left", &crop.left}};
  const float gap = 8;
  // Three gaps separate four cells: with 424 of width left, each cell is (424 - 24) / 4 = 100 wide
  // and cell k starts 108 * k from the left.
  const float cell = (ImGui::GetContentRegionAvail().x - 3 * gap) / 4;
  const float left = ImGui::GetCursorPosX();
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) ImGui::SameLine(left + static_cast<float>(k) * (cell + gap));
    ui::field_caption(margins[k].caption);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    if (k > 0) ImGui::SameLine(left + static_cast<float>(k) * (cell + gap));
    float mm = shown_millimetres(*margins[k].points);
    ImGui::SetNextItemWidth(cell);
    const std::string id = std::string("##crop-") + margins[k].caption;
    // Only a touched field is written back, so a stored margin that is no whole tenth of a
    // millimetre survives the dialog.
    if (ImGui::DragFloat(id.c_str(), &mm, 0.5f, 0.0f, 200.0f, "%.1f mm",
                         ImGuiSliderFlags_AlwaysClamp)) {
      *margins[k].points = mm * kPointsPerMillimetre;
    }
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ui::record_widget({margins[k].caption, ui::WidgetRole::text_field, true, false,
                       {min.x, min.y, max.x, max.y}});
  }
}

}  // namespace

float shown_millimetres(float points) {
  // Scaling by 10 around the rounding keeps one decimal: 10 points is 3.528 mm, 35.28 rounds to
  // 35, and the field shows 3.5.
  return std::round(points / kPointsPerMillimetre * 10.0f) / 10.0f;
}

bool crop_enabled(const pdfedit::CropSettings& crop, std::uint64_t page_count) {
  if (crop.top <= 0 && crop.right <= 0 && crop.bottom <= 0 && crop.left <= 0) return false;
  // The page list counts only under "These pages", so unparsable text left there does not block
  // the other scopes.
  return crop.scope != pdfedit::PageScope::ThesePages ||
         pdfedit::parse_page_list(crop.pages, page_count).ok();
}

std::optional<std::size_t> crop_window(float width, std::string_view title,
                                       pdfedit::CropSettings& crop, std::uint64_t page_count) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note("Take a margin off each side, as the page is seen. Save afterwards to keep it.");
  ui::add_space(8);
  crop_margin_fields(crop);
  ui::dialog_note("In millimetres. A page keeps at least an inch each way.");
  ui::add_space(6);
  page_scope_choice(crop.scope);
  if (crop.scope == pdfedit::PageScope::ThesePages) page_list_field(crop.pages, page_count);
  checkbox("Leave the cover page as it is", crop.skip_first);
  return ui::dialog_buttons({"Crop", crop_enabled(crop, page_count)}, {"Cancel"});
}

}  // namespace pdf::dialogs
