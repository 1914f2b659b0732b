/*
 * Draws a one-field form for a page list, with either the parser's error or the pages to be
 * blacked out beneath it; the caller parses the list beforehand, so status and button follow the
 * text as it stood before this frame's edit.
 */
#include "pdf/dialogs/redact_pages_window.hpp"

#include <imgui.h>

#include "pdf/dialogs/dialog_fields.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"

namespace pdf::dialogs {

std::string redact_pages_status(const base::Result<std::vector<std::uint64_t>>& parsed) {
  if (!parsed) return parsed.error();
  const std::vector<std::uint64_t>& pages = parsed.value();
  // Parsed pages count from zero, so a lone 4 reads "Page 5".
  if (pages.size() == 1)
    return "Page " + std::to_string(pages.front() + 1) + " will be blacked out completely.";
  return std::to_string(pages.size()) + " pages will be blacked out completely.";
}

std::optional<std::size_t> redact_pages_window(float width, std::string_view title,
                                               std::string& list,
                                               const base::Result<std::vector<std::uint64_t>>& parsed) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note("Black out whole pages. They are taken out of the file when you save.");
  ui::add_space(8);
  ui::field_caption("Pages");
  // Focuses the field below whenever nothing is active, so typing works at once; a button being
  // held is left alone.
  if (!ImGui::IsAnyItemActive()) ImGui::SetKeyboardFocusHere();
  text_field("Pages", list, 0, "1, 3 to 5");
  // A single-line field lets go of the focus on Enter.
  const bool entered = ImGui::IsItemDeactivated() &&
                       (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false));
  ui::small_line(redact_pages_status(parsed), parsed ? ui::palette::slate_500 : ui::palette::red_600);
  const auto button = ui::dialog_buttons({"Redact", parsed.ok()}, {"Cancel"});
  // A pressed button wins over Enter, and Enter does nothing while the list fails to parse.
  if (!button && entered && parsed) return 0;
  return button;
}

}  // namespace pdf::dialogs
