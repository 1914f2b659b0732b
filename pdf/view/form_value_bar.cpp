/*
 * Draws three letter toggles and a drag field for the type size, writing straight into the
 * caller's variables. No state is kept here, so the caller holds the values and calls this on each
 * frame the bar shows. The row function wraps the bar in one aligned group.
 */
#include "pdf/view/form_value_bar.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "pdf/shell/screen_fonts.hpp"
#include "ui/segmented_buttons.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::view {

namespace {

// Whole sizes, as the format bar shows them; a field holds no larger type than this.
constexpr float kSmallest = 6;
constexpr float kLargest = 36;
// Size per pixel dragged, so about five pixels move it by 1 pt.
constexpr float kDragStep = 0.2f;
constexpr float kLetterSize = 14;
constexpr float kLetterWidth = 34;
constexpr float kSizeWidth = 80;

}  // namespace

void fill_format_bar(bool& bold, bool& italic, bool& underline, float& font_size) {
  const auto letter = ui::segmented_buttons(
      {{ui::SegmentText{"B", kLetterSize, ui::strong_font(), std::nullopt, false}, "Bold", bold},
       {ui::SegmentText{"I", kLetterSize,
                        shell::screen_font_at(shell::screen_font("pdf-i", "I"), kLetterSize),
                        std::nullopt, false},
        "Italic", italic},
       {ui::SegmentText{"U", kLetterSize, nullptr, std::nullopt, true}, "Underline", underline}},
      kLetterWidth);
  // The result is the index of the clicked segment, so without a click no toggle flips.
  if (letter == 0) bold = !bold;
  if (letter == 1) italic = !italic;
  if (letter == 2) underline = !underline;
  ImGui::SameLine();
  // A size read from the file (10.5204) is shown rounded and kept until the user changes it.
  float shown = font_size;
  ImGui::SetNextItemWidth(kSizeWidth);
  // Taken before the field moves the cursor; with the item's far corner it gives the recorded box.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // The padding brings the field to the toggles' height: a strip of 30 with type of 14 would need
  // 8 above and below.
  ImGui::PushStyleVar(
      ImGuiStyleVar_FramePadding,
      {ImGui::GetStyle().FramePadding.x, (ui::SEGMENT_STRIP_HEIGHT - ImGui::GetFontSize()) / 2});
  if (ImGui::DragFloat("##fill-size", &shown, kDragStep, kSmallest, kLargest, "%.0f pt",
                       ImGuiSliderFlags_AlwaysClamp))
    font_size = std::clamp(std::round(shown), kSmallest, kLargest);
  ImGui::PopStyleVar();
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
