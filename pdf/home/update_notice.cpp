/*
 * Draws one line of text with two buttons, and reports a click by setting one of the caller's
 * flags.
 */
#include "pdf/home/update_notice.hpp"

#include <imgui.h>

#include "ui/buttons.hpp"

namespace pdf::home {

void update_notice(const shell::DesktopApp& program, bool& update_dismissed,
                   const std::string& version, bool& restart_requested) {
  const std::string name(program.title);
  const std::string text = name + " " + version +
                           " is ready. Restart now to use it, or it starts next time you open " +
                           name + ".";
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.c_str());
  ImGui::SameLine();
  // Both flags are set here and not cleared, so clearing them is left to the caller.
  if (ui::filled_button("Restart now").clicked) restart_requested = true;
  ImGui::SameLine();
  if (ui::plain_button("Not now").clicked) update_dismissed = true;
}

}  // namespace pdf::home
