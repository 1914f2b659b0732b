/*
 * Lists the matches of Find in a fixed window along the right edge of the document view. The
 * drawing functions take the app as const and write clicks into a FindResultsOutcome, which is
 * applied after the window has ended, so the current match cannot change between two rows of one
 * frame. Rows pair matches and snippets by index. Each row is drawn first and measured, then gets
 * its background underneath and one invisible button over it.
 */
#include "pdf/panels/find_results.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "pdf/panels/field_text.hpp"
#include "pdf/panels/find_bar.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/page_label_rows.hpp"
#include "pdf/state/phrase_search.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::panels {
namespace {

using PageLabels = std::optional<std::vector<std::string>>;

constexpr float kPanelWidth = 288;
constexpr float kPanelMargin = 8;
constexpr float kRowMargin = 6;

// The snippet as one paragraph, wrapped between words only, the hit marked where it stands:
// laid out piece by piece, each piece started a line of its own and the hit word stood alone.
void snippet_paragraph(const pdfedit::text::MatchSnippet& snippet, float width) {
  // The hit is the byte range from hit_from up to but not including hit_to. With "pay the ",
  // "total" and " now" that is 8 to 13 of 17 bytes.
  const std::string text = snippet.before + snippet.hit + snippet.after;
  const std::size_t hit_from = snippet.before.size(), hit_to = hit_from + snippet.hit.size();
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  // The page's words may be of a script the window's own font lacks.
  ImFont* font = font_for_text(text, 11);
  // One height for every line, taken from a fixed sample, so lines do not vary with the letters in
  // them.
  const float line = ui::paint::text_size("Ag", 11, font).y;
  const ImU32 plain = ui::hex_colour(ui::palette::slate_600);
  const ImU32 marked = ui::hex_colour(ui::palette::slate_900);
  float x = 0, y = 0;
  // Every pass moves forward: a blank at the start gives an empty word, but the blanks after it
  // are still skipped.
  for (std::size_t start = 0; start < text.size();) {
    // A word and the blanks after it.
    std::size_t end = text.find(' ', start);
    end = end == std::string::npos ? text.size() : end;
    const std::size_t word_end = end;
    while (end < text.size() && text[end] == ' ') ++end;
    // Measured without the trailing blanks, so blanks alone never push a word onto the next line.
    const float word =
        ui::paint::text_size(std::string_view(text).substr(start, word_end - start), 11, font).x;
    // At width 100 and x 70, a word of 30 stays and one of 40 wraps. The test for x > 0 leaves a
    // word wider than the panel on the line it starts, instead of adding an empty line before it.
    if (x > 0 && x + word > width) {
      x = 0;
      y += line;
    }
    // Up to three parts: before the hit, in it, after it.
    for (std::size_t at = start; at < end;) {
      // In the example above "total " is split at 13: "total" is marked and the blank after it is
      // plain. A hit of several words is marked in each of them, with the blanks between, and an
      // empty hit marks nothing.
      const bool in_hit = at >= hit_from && at < hit_to;
      const std::size_t part_end =
          std::min(end, in_hit ? hit_to : (at < hit_from ? hit_from : end));
      const std::string_view part = std::string_view(text).substr(at, part_end - at);
      const float w = ui::paint::text_size(part, 11, font).x;
      const ImVec2 p{origin.x + x, origin.y + y};
      if (in_hit)
        painter.AddRectFilled(p, {p.x + w, p.y + line}, ui::hex_colour(ui::palette::find_hit));
      ui::paint::draw_text(painter, p, part, 11, in_hit ? marked : plain, font);
      x += w;
      at = part_end;
    }
    start = end;
  }
  // Painting does not move the cursor, so this reserves the room used. Without it the row's group
  // would not include the snippet's height.
  ImGui::Dummy({width, text.empty() ? 0 : y + line});
}

// Page number and snippet, the hit marked.
void find_result_row(const std::string& page, const pdfedit::text::MatchSnippet& snippet) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui::paint::text_size(page, 10);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, page, 10,
                       ui::hex_colour(ui::palette::slate_400));
  ImGui::Dummy(size);
  snippet_paragraph(snippet, width);
}

// Stops at the shorter of the two lists, so a match that has no snippet yet gets no row.
void find_result_rows(const state::App& app, const PageLabels& labels,
                      FindResultsOutcome& outcome) {
  const state::FindState& find = app.per_document.find;
  const std::size_t rows = std::min(find.matches.size(), find.snippets.size());
  for (std::size_t i = 0; i < rows; ++i) {
    std::size_t position = 0;
    if (app.document) {
      // A match names its page by key, so the position is looked up on each frame and follows
      // pages that are moved. Without a document or a page of that key it is 0.
      position = state::page_position_of_key(app.document->pages, find.matches[i].page).value_or(0);
    }
    // Every row's button is called "row"; the index keeps their ids apart.
    ImGui::PushID(static_cast<int>(i));
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    // The background needs the row's height, which is known only after the content is drawn. The
    // content goes to channel 1 and the background to channel 0, which ends up beneath it when
    // they are merged.
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({top.x + kRowMargin, top.y + kRowMargin});
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(top.x + width - kRowMargin);
    ImGui::PushItemWidth(width - 2 * kRowMargin);
    ImGui::Dummy({width - 2 * kRowMargin, 0});
    const std::string page = state::page_caption(labels, position);
    find_result_row(page, find.snippets[i]);
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 bottom{top.x + width, ImGui::GetItemRectMax().y + kRowMargin};
    painter.ChannelsSetCurrent(0);
    if (i == find.current)
      painter.AddRectFilled(top, bottom, ui::hex_colour(ui::palette::indigo_50), 6);
    painter.ChannelsMerge();
    // Back to the top so that the button covers the content. The button also leaves the cursor
    // below the row for the next one. The toolkit does not accept a button of zero height, hence
    // the minimum of 1.
    ImGui::SetCursorScreenPos(top);
    if (ImGui::InvisibleButton("row", {width, std::max(1.0f, bottom.y - top.y)})) {
      outcome.chosen_row = i;
    }
    ui::record_widget({page + " · " + find.snippets[i].hit,
                       ui::WidgetRole::button,
                       true,
                       i == find.current,
                       {top.x, top.y, bottom.x, bottom.y}});
    ImGui::PopID();
  }
}

void find_results_panel(const state::App& app, const PageLabels& labels,
                        FindResultsOutcome& outcome) {
  const float height = ImGui::GetFrameHeight();
  const std::string header = std::to_string(app.per_document.find.matches.size()) + " matches";
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui::paint::text_size(header, 11);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), {at.x, at.y + (height - size.y) * 0.5f}, header,
                       11, ui::hex_colour(ui::palette::slate_700));
  ui::record_widget(
      {header, ui::WidgetRole::heading, true, false, {at.x, at.y, at.x + size.x, at.y + height}});
  // Painting the header left the cursor at the start of the line, so the width available here is
  // still that of the whole line.
  ImGui::SetCursorScreenPos(
      {at.x + ImGui::GetContentRegionAvail().x - 16, at.y + (height - 16) * 0.5f});
  if (ui::icon_button("X", "Close the list", true).clicked) outcome.close_requested = true;
  ImGui::SetCursorScreenPos({at.x, at.y + height + 4});
  // Size zero takes the room that is left. The rows scroll inside this child while the header
  // stays in place.
  ImGui::BeginChild("find-results-rows", {0, 0}, false);
  find_result_rows(app, labels, outcome);
  ImGui::EndChild();
}

}  // namespace

// The row is an index into `matches` as they were when drawn, so the outcome must be applied
// before they change.
void apply_find_results_outcome(state::App& app, const FindResultsOutcome& outcome) {
  if (outcome.close_requested) app.per_document.find.show_all = false;
  if (outcome.chosen_row) {
    app.per_document.find.current = *outcome.chosen_row;
    go_to_match(app, *outcome.chosen_row);
  }
}

void find_results_window(state::App& app) {
  // Without matches the window is hidden but show_all is kept, so the list comes back as soon as a
  // search finds something.
  if (!app.per_document.find.open || !app.per_document.find.show_all ||
      app.per_document.find.matches.empty())
    return;
  const render::Rect& view = app.view.viewport_rect;
  // Set on every frame, so the panel follows the view: at x 200 and width 1000 its left edge is at
  // 912.
  ImGui::SetNextWindowPos({view.x + view.width - kPanelWidth, view.y});
  // A size of 0 would make the toolkit fit the height to the content.
  ImGui::SetNextWindowSize({kPanelWidth, std::max(view.height, 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPanelMargin, kPanelMargin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg,
                        ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::white)));
  ImGui::PushStyleColor(ImGuiCol_Border,
                        ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::slate_200)));
  FindResultsOutcome outcome;
  ImGui::Begin("find-results", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
  // An empty optional for when no document is open.
  static const PageLabels no_labels;
  find_results_panel(app, app.document ? state::page_label_texts(*app.document) : no_labels,
                     outcome);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  // Runs after End and the pops, so a jump to another match never happens in the middle of
  // drawing.
  apply_find_results_outcome(app, outcome);
}

}  // namespace pdf::panels
