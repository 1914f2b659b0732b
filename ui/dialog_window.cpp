#include "ui/dialog_window.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <cfloat>
#include <optional>
#include <string>

#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/window_placement.hpp"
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
  record_widget({std::string(text),
                 WidgetRole::heading,
                 true,
                 false,
                 {at.x, at.y, at.x + extent.x, at.y + extent.y}});
}

// The dialog card's own shadow, deeper than a window's.
constexpr ShadowLook kDialogCardShadow{0, 12, 36, hex_colour(palette::black, 60)};

constexpr std::string_view kDialogIdentity = "###dialog.";

// The room a dialog keeps from the screen's edges when it is as tall as the screen allows.
constexpr float kDialogMargin = 12;

bool is_dialog(const ImGuiWindow& window) {
  return std::string_view(window.Name).find(kDialogIdentity) != std::string_view::npos;
}

// Pop-ups, menus and tooltips stand over the dialogs, as the dialogs do over the rest.
bool stands_over_the_rest(const ImGuiWindow& window) {
  return is_dialog(window) || (window.Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip |
                                               ImGuiWindowFlags_ChildMenu)) != 0;
}

bool shown_last_frame(const ImGuiWindow& window) {
  return window.RootWindow == &window && window.WasActive;
}

// Whether no other dialog stood in front of this one in the last frame; a dialog not drawn yet
// is about to appear in front of the others.
bool dialog_in_front(const ImGuiWindow* dialog) {
  if (!dialog || !dialog->WasActive) return true;
  const ImVector<ImGuiWindow*>& windows = GImGui->Windows;  // from the back to the front
  for (int i = windows.index_from_ptr(windows.find(const_cast<ImGuiWindow*>(dialog))) + 1;
       i < windows.Size; ++i) {
    if (windows[i] != dialog && shown_last_frame(*windows[i]) && is_dialog(*windows[i]))
      return false;
  }
  return true;
}

// The first level of the open pop-ups that this dialog opened, if any.
std::optional<int> own_popups(const ImGuiWindow* dialog) {
  if (!dialog) return std::nullopt;
  const ImVector<ImGuiPopupData>& popups = GImGui->OpenPopupStack;
  for (int level = 0; level < popups.Size; ++level) {
    const ImGuiWindow* popup = popups[level].Window;
    if (popup && popup->ParentWindow && popup->ParentWindow->RootWindow == dialog) return level;
  }
  return std::nullopt;
}

// A window that is neither a dialog nor a pop-up came in front (a panel drawn for the first
// time, a window clicked behind): the dialogs and pop-ups go back over it, in their own order.
// They are not raised each frame, which would hide their own lists behind them.
void keep_over_the_rest(ImGuiWindow* dialog) {
  ImVector<ImGuiWindow*>& windows = GImGui->Windows;
  bool covered = false;
  for (int i = windows.index_from_ptr(windows.find(dialog)) + 1; i < windows.Size; ++i) {
    const ImGuiWindow& window = *windows[i];
    if (window.RootWindow == &window && (window.Active || window.WasActive) &&
        !stands_over_the_rest(window))
      covered = true;
  }
  if (!covered) return;
  ImVector<ImGuiWindow*> raised;
  for (ImGuiWindow* window : windows) {
    if (window->RootWindow == window && stands_over_the_rest(*window)) raised.push_back(window);
  }
  for (ImGuiWindow* window : raised) ImGui::BringWindowToDisplayFront(window);
}

}  // namespace

std::string dialog_window_name(std::string_view title, std::string_view name) {
  return std::string(title) + std::string(kDialogIdentity) + std::string(name);
}

bool dialog_window_open() {
  for (const ImGuiWindow* window : GImGui->Windows) {
    if ((window->Active || window->WasActive) && is_dialog(*window)) return true;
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
  const std::string id = dialog_window_name(frame.title, frame.name);
  // Escape is for what stands in front: the list this dialog opened, else the front dialog.
  ImGuiWindow* before = ImGui::FindWindowByName(id.c_str());
  if (dialog_in_front(before) && take_escape_presses() > 0) {
    const std::optional<int> level = own_popups(before);
    if (!level) return DialogPass::escaped;
    ImGui::ClosePopupToLevel(*level, true);
  }
  // A dialog taller than the screen keeps clear of its edges and scrolls its contents inside
  // its card, so that no row is drawn past the card and the last one can be reached.
  const float tallest = place_growing_window(id, kDialogMargin);
  ImGui::SetNextWindowSizeConstraints({frame.width, 0}, {frame.width, tallest});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, hex_colour(palette::white));
  ImGui::PushStyleColor(ImGuiCol_Border, hex_colour(palette::black, 40));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {DIALOG_PADDING, DIALOG_PADDING});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.5f);
  const bool shown = ImGui::Begin(id.c_str(), nullptr, kDialogFlags);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
  if (shown) {
    keep_over_the_rest(ImGui::GetCurrentWindow());
    cast_shadow(kDialogCardShadow);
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
  text_line(text, 13, hex_colour(palette::slate_500), nullptr, ImGui::GetContentRegionAvail().x);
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
