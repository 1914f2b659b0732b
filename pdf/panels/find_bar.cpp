/*
 * Draws the Find bar as one row per frame and turns its clicks into changes of the document's
 * FindState. The order within a frame matters: the query field is drawn first, then the matches
 * are refreshed, then Enter steps through them, and only then do the status and buttons read the
 * match count. The query and the pattern are alternatives, so typing drops the pattern. Closing is
 * only noted while the row is drawn and resets the state at the end. Redaction goes through
 * redact_all_matches, which checks its own conditions because it can also be called from outside
 * the bar.
 */
#include "pdf/panels/find_bar.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <set>
#include <string>

#include "pdf/panels/field_text.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/mark_dialogs.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/text/white_space.hpp"
#include "ui/buttons.hpp"
#include "ui/icons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::panels {
namespace {

constexpr float kSpacing = 6;
constexpr float kQueryWidth = 256;
// The status keeps a box of this width whatever it says, so the controls to its right stay put
// when "9 of 9" becomes "10 of 120".
constexpr float kStatusWidth = 112;
constexpr float kStatusHeight = 16;
constexpr float kSmallText = 11;
// The toolkit shows nothing of a label from "##" on but still makes the field's id from it.
constexpr const char* kQueryId = "##find-query";
// Shared by the button's tooltip and the ribbon's status text, so both refusals give the same
// reason.
constexpr const char* kStillReading =
    "Find is still reading the pages. Redact all is ready once every page has been searched.";

// Centres the text in the fixed box: 60 wide in 112 starts 26 from the left. A text wider than the
// box gives a negative offset and sticks out equally on both sides.
void status_line(std::string_view text) {
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({kStatusWidth, kStatusHeight});
  // The sentence quotes the query, which may be of any script.
  const ShownText status = shown_text(text, kSmallText);
  const std::string& shown = status.text;
  ImFont* font = status.font;
  const ImVec2 size = ui::paint::text_size(shown, kSmallText, font);
  ui::paint::draw_text(
      *ImGui::GetWindowDrawList(),
      {at.x + (kStatusWidth - size.x) * 0.5f, at.y + (kStatusHeight - size.y) * 0.5f}, shown,
      kSmallText, ui::hex_colour(ui::palette::slate_400), font);
  // The registry gets the text as passed in, not the reordered form that is drawn.
  ui::record_widget({std::string(text),
                     ui::WidgetRole::heading,
                     true,
                     false,
                     {at.x, at.y, at.x + kStatusWidth, at.y + kStatusHeight}});
}

// The order of the tests decides the wording. Matches come before unread pages, so the count
// already shows while later pages are being read, and "nothing" is said only once no page is left
// unread. `current` counts from zero: 2 with 7 matches reads "3 of 7".
std::string status_of(const state::FindState& find) {
  const std::string_view trimmed = pdfedit::text::trim_white_space(find.query);
  if (trimmed.empty() && !find.pattern) return "Type a word or phrase";
  if (!find.matches.empty()) {
    return std::to_string(find.current + 1) + " of " + std::to_string(find.matches.size());
  }
  if (!find.unread_pages.empty()) return "Searching…";
  if (!find.pattern) return "Nothing matches \"" + std::string(trimmed) + "\"";
  return "None found";
}

// Writes the choice straight into the caller's pattern. find_bar has already refreshed its matches
// when it draws this menu, so the choice is taken up by a later refresh.
void pattern_kind_picker(std::optional<state::PatternKind>& pattern) {
  for (const state::PatternName& entry : state::kPatternNames) {
    const bool chosen = pattern == entry.kind;
    // One colour is pushed for every entry, chosen or not, so the single pop below balances in
    // both cases.
    ImGui::PushStyleColor(ImGuiCol_Text, chosen ? ImGui::ColorConvertU32ToFloat4(
                                                      ui::hex_colour(ui::palette::indigo_700))
                                                : ImGui::GetStyleColorVec4(ImGuiCol_Text));
    const std::string label(entry.name);
    if (ImGui::Selectable(label.c_str(), chosen)) {
      pattern = entry.kind;
      ImGui::CloseCurrentPopup();
    }
    ImGui::PopStyleColor();
    ui::record_widget({label,
                       ui::WidgetRole::option,
                       true,
                       chosen,
                       {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                        ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  }
}

// Takes all the width left in the row, so it has to be the last item. The note is right-aligned:
// 300 wide in 400 starts 100 in, and with only 250 left nothing is drawn rather than a cut
// sentence.
void find_scope_note() {
  constexpr std::string_view note =
      "Only finds text the PDF holds as text, not words in a scanned image.";
  const ImVec2 size = ui::paint::text_size(note, kSmallText);
  const float room = ImGui::GetContentRegionAvail().x;
  if (room < size.x) return;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float height = ImGui::GetFrameHeight();
  ImGui::Dummy({room, height});
  ui::paint::draw_text(*ImGui::GetWindowDrawList(),
                       {at.x + room - size.x, at.y + (height - size.y) * 0.5f}, note, kSmallText,
                       ui::hex_colour(ui::palette::slate_300));
}

}  // namespace

void redact_all_matches(state::App& app) {
  if (!app.document || app.per_document.find.matches.empty()) return;
  // Boxes over the pages read so far would pass for all of them.
  if (!app.per_document.find.unread_pages.empty()) {
    app.ribbon.status_text = kStillReading;
    return;
  }
  // The function hands itself over, so a call made from there starts at the top and checks the
  // matches and the unread pages again.
  if (!state::confirm_redaction_warning(app, redact_all_matches)) return;
  // A copy: the marks the call adds may change what Find shows.
  const std::vector<state::PageMatch> matches = app.per_document.find.matches;
  state::mark_matches_for_redaction(app, matches);
}

void find_bar(state::App& app) {
  state::FindState& find = app.per_document.find;
  // Holds for the whole row and is popped near the end, so nothing in between may return early.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kSpacing, ImGui::GetStyle().ItemSpacing.y});

  const ImVec2 icon_at = ImGui::GetCursorScreenPos();
  ImGui::Dummy({16, 16});
  ui::paint_icon(*ImGui::GetWindowDrawList(), icon_at, ImVec2{icon_at.x + 16, icon_at.y + 16},
                 "MagnifyingGlass", ui::hex_colour(ui::palette::slate_400), false);
  ImGui::SameLine();

  ImGui::SetNextItemWidth(kQueryWidth);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {10, 5});
  const bool changed = reading_order_field(kQueryId, "Find in this PDF", find.query);
  ImGui::PopStyleVar();
  // The id, the loss of focus and the rectangle all belong to the last item drawn, so they are
  // read before another item follows the field.
  const ImGuiID query_id = ImGui::GetItemID();
  const bool lost_focus = ImGui::IsItemDeactivated();
  ui::record_widget({"Find in this PDF",
                     ui::WidgetRole::text_field,
                     true,
                     false,
                     {ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                      ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y}});
  // The offset -1 means the item just drawn, so this has to stay directly behind the field.
  // Clearing the request keeps the bar from seizing the focus on every frame.
  if (find.focus_requested) {
    ImGui::SetKeyboardFocusHere(-1);
    find.focus_requested = false;
  }
  // Done before the refresh, so that the refresh already searches for the typed words.
  if (changed) find.pattern.reset();
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);

  refresh_matches(app);

  // Both conditions are needed: Enter alone may be meant for another widget, and the focus is also
  // lost by clicking elsewhere. Shift steps backwards.
  if (enter && lost_focus) {
    if (!find.matches.empty()) step_match(app, !ImGui::GetIO().KeyShift);
    // A single-line field lets go of the focus on Enter; taking it back lets Enter step again.
    ImGui::SetKeyboardFocusHere(-1);
  }
  const std::size_t count = find.matches.size();

  // The chip only shows the pattern and its click is ignored; the X beside it is what clears it.
  if (find.pattern) {
    ImGui::SameLine();
    (void)ui::toggle_chip(state::pattern_name(*find.pattern), "The pattern Find is looking for",
                          true);
    ImGui::SameLine();
    if (ui::icon_button("X", "Find words instead", true).clicked) find.pattern.reset();
  }
  ImGui::SameLine();
  status_line(status_of(find));
  ImGui::SameLine();
  if (ui::toggle_chip("Match case", "Vendor does not find vendor", find.options.match_case)
          .clicked) {
    find.options.match_case = !find.options.match_case;
  }
  ImGui::SameLine();
  if (ui::toggle_chip("Whole words", "cost does not find costs", find.options.whole_words)
          .clicked) {
    find.options.whole_words = !find.options.whole_words;
  }
  ImGui::SameLine();
  // Drawn as the chips beside it, which the toolkit's own button was not.
  if (ui::menu_chip("Find a pattern", "Emails, phone numbers, card numbers or dates").clicked)
    ImGui::OpenPopup("find-pattern-menu");
  if (ImGui::BeginPopup("find-pattern-menu")) {
    pattern_kind_picker(find.pattern);
    ImGui::EndPopup();
  }
  ImGui::SameLine();
  // The count grows while pages come in: one id keeps a press and its release on one button.
  const std::string redact =
      (count ? "Redact all " + std::to_string(count) : std::string("Redact all")) + "##redact-all";
  const bool still_reading = !find.unread_pages.empty();
  const bool redact_clicked =
      ui::icon_text_button(std::nullopt, redact, true, count > 0 && !still_reading).clicked;
  // Hovering counts on a disabled button too, since that is when the reason for waiting is needed.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::SetTooltip("%s", still_reading ? kStillReading
                                          : "A black box over every match. They are taken out "
                                            "of the file when you save.");
  }
  if (redact_clicked) redact_all_matches(app);
  ImGui::SameLine();
  // A click without matches is ignored, so the flag keeps its value.
  if (ui::toggle_chip("Show all", "Every match in a list, with the words around it", find.show_all)
          .clicked &&
      count > 0) {
    find.show_all = !find.show_all;
  }
  ImGui::SameLine();
  if (ui::large_icon_button("CaretUp", "Previous match", count > 0).clicked) step_match(app, false);
  ImGui::SameLine();
  if (ui::large_icon_button("CaretDown", "Next match", count > 0).clicked) step_match(app, true);
  ImGui::SameLine();
  // Other items have been drawn since the field, so the Escape test below compares with the id
  // saved earlier.
  bool closed = ui::large_icon_button("X", "Close Find", true).clicked;
  // A plain Escape already took the focus from the field; one with a modifier closes the bar.
  if (!closed && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false) &&
      ImGui::GetActiveID() == query_id) {
    closed = true;
  }
  ImGui::SameLine();
  find_scope_note();
  ImGui::PopStyleVar();
  // Left until the row is finished, because everything above reads the same state through `find`.
  if (closed) state::reset_find(find);
}

void find_bar_panel(state::App& app) {
  // Makes the line as high as a framed widget and sets its text baseline to match before the first
  // item is placed.
  ImGui::AlignTextToFramePadding();
  find_bar(app);
}

}  // namespace pdf::panels
