/*
 * Shows a small placeholder window for each ribbon window whose state in the app is set, and
 * clears that state when its Close button is clicked.
 */
#include "pdf/ribbon/stand_in_windows.hpp"

#include <imgui.h>

#include <functional>

#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"
#include "ui/stand_in.hpp"

namespace pdf::ribbon {
namespace {

// Begin gets no open flag, so the title bar has no close cross and `close` runs only from the
// button. `open` was read before the call, so the window disappears on the next frame.
void stand_in_window(const char* title, bool open, const std::function<void()>& close) {
  if (!open) return;
  ImGui::SetNextWindowSize({320, 0}, ImGuiCond_Appearing);
  // Applied only when the window appears, so it can be dragged afterwards; the pivot of 0.5
  // centres it.
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing, {0.5f, 0.5f});
  ImGui::Begin(title, nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoCollapse);
  ui::stand_in_area(title, 80.0f);
  if (ui::plain_button("Close").clicked) close();
  ImGui::End();
}

}  // namespace

void stand_in_windows(state::App& app) {
  stand_in_window("Certify", app.certify.has_value(), [&] { app.certify.reset(); });
  stand_in_window("Redact pages", app.redact_pages.has_value(), [&] { app.redact_pages.reset(); });
  stand_in_window("Redact a list", app.redact_list.has_value(), [&] { app.redact_list.reset(); });
  stand_in_window("Crop pages", app.crop_settings.has_value(), [&] { app.crop_settings.reset(); });
  stand_in_window("Number and watermark", app.number_and_watermark_open,
                  [&] { app.number_and_watermark_open = false; });
  stand_in_window("Keyboard shortcuts", app.shortcuts_window_open,
                  [&] { app.shortcuts_window_open = false; });
}

}  // namespace pdf::ribbon
