#include "pdf/dialogs/link_window.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include "pdf/dialogs/dialog_fields.hpp"
#include "pdf/dialogs/link_target_choice.hpp"
#include "ui/buttons.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {
namespace {

int digits_only(ImGuiInputTextCallbackData* data) {
  return data->EventChar >= '0' && data->EventChar <= '9' ? 0 : 1;
}

// The page number field: typed and pasted characters other than digits never reach it, so the
// field shows what the page holds.
void page_field(std::string& page) {
  ImGui::SetNextItemWidth(80);
  if (ImGui::InputText("##link-page", &page, ImGuiInputTextFlags_CallbackCharFilter, digits_only))
    keep_digits(page);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  ui::record_widget({"Page", ui::WidgetRole::text_field, true, false, {min.x, min.y, max.x, max.y}});
}

bool enter_pressed() {
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

}  // namespace

std::optional<std::size_t> link_window(float width, std::string_view title,
                                       state::LinkEditor& editor,
                                       const std::optional<std::string>& error, bool& remove) {
  (void)width;  // the host fixes the window's width; the address field fills it
  ui::dialog_heading(title);
  ui::dialog_note("Where clicking the box goes. The box itself is not drawn on the page.");
  ui::add_space(8);
  link_target_choice(editor.web);
  ui::add_space(4);
  // A single-line field lets go of the focus on Enter, which is how Enter reaches the window.
  if (editor.web) {
    ui::field_caption("Web address, email or phone");
    text_field("Web address, email or phone", editor.address, 0, "example.com");
  } else {
    ui::field_caption("Page");
    page_field(editor.page);
  }
  const bool entered = ImGui::IsItemDeactivated() && enter_pressed();
  if (editor.show_errors && error) ui::error_line(*error);
  if (editor.editing) {
    ui::add_space(8);
    ImGui::PushStyleColor(ImGuiCol_Text, ui::hex_colour(ui::palette::red_600));
    if (ui::plain_button("Remove the link").clicked) remove = true;
    ImGui::PopStyleColor();
  }
  const auto button =
      ui::dialog_buttons({editor.editing ? "Save the link" : "Add link"}, {"Cancel"});
  if (!button && entered) return 0;
  return button;
}

}  // namespace pdf::dialogs
