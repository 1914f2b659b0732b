#include "ui/dialog_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <string>

#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/window_shadows.hpp"

namespace ui {
namespace {

constexpr ImGuiWindowFlags kDialogFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings |
    ImGuiWindowFlags_AlwaysAutoResize;

void text_line(std::string_view text, float size, ImU32 colour, ImFont* font, float wrap = 0) {
  const ImVec2 extent = paint::text_size(text, size, font, wrap);
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const ImVec2 at = window->DC.CursorPos;
  ImGui::ItemSize(extent);
  if (window->SkipItems) return;
  if (ImGui::ItemAdd({at, {at.x + extent.x, at.y + extent.y}}, 0)) {
    paint::draw_text(*window->DrawList, at, text, size, colour, font, wrap);
  }
  record_widget({std::string(text), WidgetRole::heading, true, false,
                 {at.x, at.y, at.x + extent.x, at.y + extent.y}});
}

// The dialog card's own shadow, deeper than a window's.
constexpr ShadowLook DIALOG_CARD_SHADOW{0, 12, 36, IM_COL32(0, 0, 0, 60)};

constexpr std::string_view kDialogIdentity = "###dialog.";

}  // namespace

std::string dialog_window_name(std::string_view title, std::string_view name) {
  return std::string(title) + std::string(kDialogIdentity) + std::string(name);
}

bool dialog_window_open() {
  for (const ImGuiWindow* window : GImGui->Windows) {
    if ((window->Active || window->WasActive) &&
        std::string_view(window->Name).find(kDialogIdentity) != std::string_view::npos)
      return true;
  }
  return false;
}

int take_escape_presses() {
  ImGuiIO& io = ImGui::GetIO();
  const int key = io.KeyMap[ImGuiKey_Escape];
  if (key < 0 || key >= IM_ARRAYSIZE(io.KeysDown)) return 0;
  const bool command = io.ConfigMacOSXBehaviors ? io.KeySuper : io.KeyCtrl;
  if (command || !ImGui::IsKeyPressed(key, true)) return 0;
  // A held key counts as down since just now: neither a press nor a repeat for anyone after us.
  io.KeysDownDuration[key] = FLT_MIN;
  return 1;
}

DialogPass host_dialog(const DialogFrame& frame, const std::function<void()>& contents) {
  if (take_escape_presses() > 0) return DialogPass::escaped;
  const std::string id = dialog_window_name(frame.title, frame.name);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, {0.5f, 0.5f});
  ImGui::SetNextWindowSizeConstraints({frame.width, 0}, {frame.width, FLT_MAX});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, hex_colour(palette::white));
  ImGui::PushStyleColor(ImGuiCol_Border, IM_COL32(0, 0, 0, 40));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {24, 24});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.5f);
  const bool shown = ImGui::Begin(id.c_str(), nullptr, kDialogFlags);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (shown) {
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    cast_shadow(DIALOG_CARD_SHADOW);
    contents();
  }
  ImGui::End();
  return shown ? DialogPass::drawn : DialogPass::hidden;
}

void dialog_heading(std::string_view title) {
  text_line(title, 18, hex_colour(palette::slate_900), strong_font());
  add_space(12);
}

void dialog_note(std::string_view text) {
  text_line(text, 13, hex_colour(palette::slate_500), nullptr,
            ImGui::GetContentRegionAvail().x);
}

void field_caption(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  text_line(upper, 10, hex_colour(palette::slate_400), strong_font());
}

void error_line(std::string_view text) { small_line(text, palette::red_600); }

void small_line(std::string_view text, unsigned rrggbb) {
  text_line(text, 11, hex_colour(rrggbb), nullptr, ImGui::GetContentRegionAvail().x);
}

void add_space(float height) { ImGui::Dummy({0, height}); }

void styled_line(std::string_view text, float size, unsigned rrggbb, bool strong,
                 float wrap_width) {
  text_line(text, size, hex_colour(rrggbb), strong ? strong_font() : nullptr, wrap_width);
}

}  // namespace ui
