/*
 * Wraps ImGui inputs so that a field draws itself, edits the caller's value in place and records
 * its label, role and rectangle for the registry. The recording reads ImGui's last item, so it has
 * to follow the widget directly, with no other item drawn between them.
 */
#include "pdf/dialogs/dialog_fields.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "pdfedit/stamping/page_list.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {

bool checkbox(std::string_view label, bool& value) {
  const std::string id(label);
  const bool changed = ImGui::Checkbox(id.c_str(), &value);
  ui::record_widget({std::string(ui::paint::shown_text(label)), ui::WidgetRole::toggle, true, value,
                     ui::last_item_rect()});
  return changed;
}

bool text_field(std::string_view label, std::string& value, float width, std::string_view hint) {
  const std::string id = "##" + std::string(label);
  const std::string hint_text(hint);
  // A negative width makes ImGui stretch the field to the right edge of the content area.
  ImGui::SetNextItemWidth(width > 0 ? width : -FLT_MIN);
  const bool edited = ImGui::InputTextWithHint(id.c_str(), hint_text.c_str(), &value);
  ui::record_widget({std::string(ui::paint::shown_text(label)), ui::WidgetRole::text_field, true,
                     false, ui::last_item_rect()});
  return edited;
}

bool keep_digits(std::string& text) {
  // remove_if moves the digits to the front and returns where they end: "1a2" becomes "12" plus a
  // leftover tail, which the erase cuts off. The result is taken first because erase invalidates
  // `end`.
  const auto end =
      std::remove_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
  const bool dropped = end != text.end();
  text.erase(end, text.end());
  return dropped;
}

bool page_scope_choice(pdfedit::PageScope& scope) {
  static constexpr const char* CHOICES[] = {"Every page", "Odd pages", "Even pages", "These pages"};
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Which pages");
  bool changed = false;
  for (std::size_t k = 0; k < std::size(CHOICES); ++k) {
    // A narrow window wraps the choices instead of cutting the last ones off.
    ui::same_line_if_room(ui::choice_width(CHOICES[k]));
    // The index is cast to PageScope and back, so CHOICES must stay in the order of the enum's
    // values.
    const bool current = static_cast<std::size_t>(scope) == k;
    if (ImGui::RadioButton(CHOICES[k], current) && !current) {
      scope = static_cast<pdfedit::PageScope>(k);
      changed = true;
    }
    ui::record_widget({CHOICES[k], ui::WidgetRole::toggle, true, current, ui::last_item_rect()});
  }
  return changed;
}

bool page_list_field(std::string& pages, std::uint64_t page_count) {
  text_field("Pages", pages, 160, "5 to 12");
  const auto parsed = pdfedit::parse_page_list(pages, page_count);
  if (!parsed && !pages.empty()) ui::error_line(parsed.error());
  return parsed.ok();
}

}  // namespace pdf::dialogs
