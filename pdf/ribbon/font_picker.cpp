#include "pdf/ribbon/font_picker.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cfloat>

#include "pdf/state/search_text.hpp"
#include "pdfedit/textbox/description.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::ribbon {

namespace {

constexpr float kRowHeight = 26;
constexpr float kListHeight = 340;
constexpr float kGap = 4;
constexpr float kNothingSize = 12;
constexpr ImU32 kNothingColour = ui::hex_colour(ui::palette::slate_500);

// Standard fonts and families of the same name are kept apart by `scope`.
bool font_row(const char* scope, const std::string& name, bool selected, float width) {
  ImGui::PushID(scope);
  ImGui::PushID(name.c_str());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const bool clicked = ImGui::Selectable(name.c_str(), selected, 0, {width, kRowHeight - 10});
  ImGui::PopID();
  ImGui::PopID();
  const ImVec2 end{at.x + width, ImGui::GetItemRectMax().y};
  ui::record_widget({name, ui::WidgetRole::option, true, selected, {at.x, at.y, end.x, end.y}});
  return clicked;
}

}  // namespace

std::vector<std::string> filter_fonts_by_query(const std::vector<std::string>& names,
                                               std::string_view query) {
  std::vector<std::string> out;
  for (const std::string& name : names)
    if (query.empty() || state::lower_cased(name).find(query) != std::string::npos)
      out.push_back(name);
  return out;
}

void font_list(std::string_view query, pdfedit::FontChoice& font, bool& chosen,
               shell::SystemFontList& fonts, std::string_view search) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10, 5});
  ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, {0, 0.5f});
  bool shown = false;
  const pdfedit::FontChoice standard[] = {pdfedit::Helvetica{}, pdfedit::Times{},
                                          pdfedit::Courier{}};
  for (const pdfedit::FontChoice& choice : standard) {
    const std::string name = pdfedit::textbox::font_display_name(choice);
    if (!query.empty() && state::lower_cased(name).find(query) == std::string::npos) continue;
    shown = true;
    if (font_row("standard", name, font == choice, width)) {
      font = choice;
      chosen = true;
    }
  }
  if (!fonts.collection) fonts = shell::list_system_families();
  const std::vector<std::string> names = filter_fonts_by_query(fonts.family_names, query);
  if (!names.empty()) {
    shown = true;
    ImGui::Separator();
    const std::string current = pdfedit::textbox::font_display_name(font);
    for (const std::string& name : names) {
      if (!font_row("family", name, current == name, width)) continue;
      if (auto loaded = shell::load_system_family(fonts, name)) font = *loaded;
      chosen = true;
    }
  }
  if (!shown) {
    const std::string nothing = "Nothing matches " + state::trimmed(search);
    ui::paint::draw_text(*ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), nothing,
                         kNothingSize, kNothingColour);
    ImGui::Dummy(ui::paint::text_size(nothing, kNothingSize));
  }
  ImGui::PopStyleVar(2);
}

void font_search_menu(float width, std::string& search, pdfedit::FontChoice& font,
                      shell::SystemFontList& fonts) {
  ImGui::Dummy({std::max(width - 12, 1.0f), 0});
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10, 7});
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Focus only when the menu opens: asked every frame, the field would take the keyboard
  // back from every other widget and lose what is typed.
  if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::InputTextWithHint("##font-search", "Search fonts", &search);
  const ImVec2 end = ImGui::GetItemRectMax();
  ui::record_widget({"Search fonts", ui::WidgetRole::text_field, true, false,
                     {at.x, at.y, end.x, end.y}});
  ImGui::PopStyleVar();
  ImGui::Dummy({0, kGap});

  const std::string query = state::search_query(search);
  bool chosen = false;
  ImGui::BeginChild("font-list", {0, kListHeight}, false);
  font_list(query, font, chosen, fonts, search);
  ImGui::EndChild();
  if (chosen) {
    search.clear();
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace pdf::ribbon
