/*
 * Draws the offer to read a pictured page's words, or a spinner while a job runs. During the job
 * no button is drawn and the result stays empty, so the caller gets no answer to act on.
 */
#include "pdf/dialogs/read_words_window.hpp"

#include <imgui.h>

#include <cmath>

#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::dialogs {

void read_words_progress() {
  constexpr float kSize = 16;
  ui::add_space(20);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  // Drawing into the draw list does not move the cursor, so this reserves the spinner's square for
  // the layout.
  ImGui::Dummy({kSize, kSize});
  // Five radians a second, wrapped to one turn before narrowing so the float stays precise however
  // long the program runs.
  const float turn = static_cast<float>(std::fmod(ImGui::GetTime() * 5.0, 2 * M_PI));
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 centre{at.x + kSize / 2, at.y + kSize / 2};
  painter.PathArcTo(centre, kSize / 2 - 1.5f, turn, turn + 4.5f, 24);
  painter.PathStroke(ui::hex_colour(ui::palette::indigo_600), 0, 2.5f);
  ImGui::SameLine(0, 8);
  ui::styled_line("Reading the words. This takes a few seconds a page.", 12.5f,
                  ui::palette::text, false);
}

std::optional<std::size_t> read_words_window(float width, std::string_view title,
                                             bool job_running) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note(
      "These words are part of a picture of the page, so they cannot be changed yet. Reading "
      "them lets you change them like any others, and find and copy them.");
  ui::add_space(8);
  if (job_running) {
    read_words_progress();
    return std::nullopt;
  }
  return ui::dialog_buttons({"Read the words"}, {"Not now"});
}

}  // namespace pdf::dialogs
