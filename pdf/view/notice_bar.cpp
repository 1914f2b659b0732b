/*
 * Hands the notice to the shared widget; the panel variant groups it into one ImGui layout item.
 */
#include "pdf/view/notice_bar.hpp"

#include <imgui.h>

#include "ui/dialog_widgets.hpp"

namespace pdf::view {

void notice_bar(std::optional<std::string>& notice) { ui::notice_line(notice); }

void notice_panel(std::optional<std::string>& notice) {
  if (!notice) return;
  ImGui::BeginGroup();
  notice_bar(notice);
  ImGui::EndGroup();
}

}  // namespace pdf::view
