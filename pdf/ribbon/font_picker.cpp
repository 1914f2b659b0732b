#include "pdf/ribbon/font_picker.hpp"

#include <imgui.h>
#include <imgui_internal.h>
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

// A family that cannot be used: its name, then why, in grey, and nothing to click.
void unusable_row(const std::string& name, float width) {
  const std::string words = name + ": no face of it can be used";
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::PushStyleColor(ImGuiCol_Text, kNothingColour);
  ImGui::PushID("unusable");
  ImGui::PushID(name.c_str());
  ImGui::Selectable(words.c_str(), false, ImGuiSelectableFlags_Disabled, {width, kRowHeight - 10});
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopStyleColor();
  const ImVec2 end{at.x + width, ImGui::GetItemRectMax().y};
  ui::record_widget({words, ui::WidgetRole::option, false, false, {at.x, at.y, end.x, end.y}});
}

constexpr pdfedit::FontChoice kStandardFonts[] = {pdfedit::Helvetica{}, pdfedit::Times{},
                                                  pdfedit::Courier{}};

bool standard_font_matches(const pdfedit::FontChoice& choice, std::string_view query) {
  return query.empty() ||
         state::lower_cased(pdfedit::textbox::font_display_name(choice)).find(query) !=
             std::string::npos;
}

// As tall as the rows `font_list` will draw, so that a short list leaves no empty space.
float font_list_height(std::string_view query, shell::SystemFontList& fonts) {
  if (!fonts.collection) fonts = shell::list_system_families();
  const float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float row = kRowHeight - 10 + spacing;
  std::size_t rows = 0;
  for (const pdfedit::FontChoice& choice : kStandardFonts)
    if (standard_font_matches(choice, query)) ++rows;
  const std::size_t families = filter_fonts_by_query(fonts.family_names, query).size();
  float height = static_cast<float>(rows + families) * row;
  if (families > 0) height += spacing;  // the separator
  if (rows + families == 0) height = ui::paint::text_size("N", kNothingSize).y + spacing;
  return std::min(height - spacing, kListHeight);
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
  for (const pdfedit::FontChoice& choice : kStandardFonts) {
    if (!standard_font_matches(choice, query)) continue;
    const std::string name = pdfedit::textbox::font_display_name(choice);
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
    const float y = ImGui::GetItemRectMin().y;
    const float left = ImGui::GetItemRectMin().x;
    ui::record_widget(
        {"Standard fonts", ui::WidgetRole::divider, true, false, {left, y, left + width, y + 1}});
    const std::string current = pdfedit::textbox::font_display_name(font);
    // Families found to have no face that can be drawn, kept with the list's window: the
    // installed fonts are not listed again while the program runs.
    ImGuiStorage& unusable = *ImGui::GetStateStorage();
    for (const std::string& name : names) {
      const ImGuiID key = ImHashStr(name.c_str(), 0, ImHashStr("unusable-family"));
      if (unusable.GetBool(key)) {
        unusable_row(name, width);
        continue;
      }
      if (!font_row("family", name, current == name, width)) continue;
      // Such a family stays in the list, saying so, and the menu stays open: closing it
      // would look as if the font had been taken.
      if (auto loaded = shell::load_system_family(fonts, name)) {
        font = *loaded;
        chosen = true;
      } else {
        unusable.SetBool(key, true);
      }
    }
  }
  if (!shown) {
    const std::string nothing = "Nothing matches " + state::trimmed(search);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size = ui::paint::text_size(nothing, kNothingSize);
    ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, nothing, kNothingSize, kNothingColour);
    ImGui::Dummy(size);
    ui::record_widget({nothing,
                       ui::WidgetRole::heading,
                       true,
                       false,
                       {at.x, at.y, at.x + size.x, at.y + size.y}});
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
  ui::record_widget(
      {"Search fonts", ui::WidgetRole::text_field, true, false, {at.x, at.y, end.x, end.y}});
  ImGui::PopStyleVar();
  ImGui::Dummy({0, kGap});

  const std::string query = state::search_query(search);
  bool chosen = false;
  ImGui::BeginChild("font-list", {0, font_list_height(query, fonts)}, false);
  font_list(query, font, chosen, fonts, search);
  ImGui::EndChild();
  // Escape closes this menu and nothing else: the key is used up here.
  const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
  const bool escaped = escape >= 0 && ImGui::IsKeyPressed(escape, false);
  if (escaped) ImGui::GetIO().KeysDownDuration[escape] = FLT_MAX;
  if (chosen || escaped) {
    search.clear();
    ImGui::CloseCurrentPopup();
  }
}

}  // namespace pdf::ribbon
