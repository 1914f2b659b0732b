#include "pdf/panels/find_results.hpp"

#include <imgui.h>

#include <string>

#include "pdf/panels/find_bar.hpp"
#include "pdf/state/app.hpp"
#include "ui/buttons.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::panels {
namespace {

constexpr float kPanelWidth = 288;
constexpr float kPanelMargin = 8;
constexpr float kRowMargin = 6;

void text_piece(std::string_view text, ImU32 colour, std::optional<ImU32> background,
                float wrap) {
  if (text.empty()) return;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui::paint::text_size(text, 11, nullptr, wrap);
  if (background) {
    ImGui::GetWindowDrawList()->AddRectFilled(at, {at.x + size.x, at.y + size.y}, *background);
  }
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, text, 11, colour, nullptr, wrap);
  ImGui::Dummy(size);
}

// Page number and snippet, the hit marked; each piece wraps at the row's width.
void find_result_row(std::size_t position, const pdfedit::text::MatchSnippet& snippet) {
  const float width = ImGui::GetContentRegionAvail().x;
  const std::string page = "Page " + std::to_string(position + 1);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui::paint::text_size(page, 10);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), at, page, 10,
                       ui::hex_colour(ui::palette::slate_400));
  ImGui::Dummy(size);
  text_piece(snippet.before, ui::hex_colour(ui::palette::slate_600), std::nullopt, width);
  text_piece(snippet.hit, ui::hex_colour(ui::palette::slate_900), ui::hex_colour(0xFDE68A),
             width);
  text_piece(snippet.after, ui::hex_colour(ui::palette::slate_600), std::nullopt, width);
}

void find_result_rows(const state::App& app, FindResultsOutcome& outcome) {
  const state::FindState& find = app.find;
  const std::size_t rows = std::min(find.matches.size(), find.snippets.size());
  for (std::size_t i = 0; i < rows; ++i) {
    std::size_t position = 0;
    if (app.document) {
      position = state::page_position_of_key(app.document->pages, find.matches[i].page)
                     .value_or(0);
    }
    ImGui::PushID(static_cast<int>(i));
    ImDrawList& painter = *ImGui::GetWindowDrawList();
    painter.ChannelsSplit(2);
    painter.ChannelsSetCurrent(1);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImGui::SetCursorScreenPos({top.x + kRowMargin, top.y + kRowMargin});
    ImGui::BeginGroup();
    ImGui::PushTextWrapPos(top.x + width - kRowMargin);
    ImGui::PushItemWidth(width - 2 * kRowMargin);
    ImGui::Dummy({width - 2 * kRowMargin, 0});
    find_result_row(position, find.snippets[i]);
    ImGui::PopItemWidth();
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    const ImVec2 bottom{top.x + width, ImGui::GetItemRectMax().y + kRowMargin};
    painter.ChannelsSetCurrent(0);
    if (i == find.current) painter.AddRectFilled(top, bottom, ui::hex_colour(ui::palette::indigo_50), 6);
    painter.ChannelsMerge();
    ImGui::SetCursorScreenPos(top);
    if (ImGui::InvisibleButton("row", {width, std::max(1.0f, bottom.y - top.y)})) {
      outcome.chosen_row = i;
    }
    ui::record_widget({"Page " + std::to_string(position + 1) + " · " + find.snippets[i].hit,
                       ui::WidgetRole::button, true, i == find.current,
                       {top.x, top.y, bottom.x, bottom.y}});
    ImGui::PopID();
  }
}

void find_results_panel(const state::App& app, FindResultsOutcome& outcome) {
  const float height = ImGui::GetFrameHeight();
  const std::string header = std::to_string(app.find.matches.size()) + " matches";
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 size = ui::paint::text_size(header, 11);
  ui::paint::draw_text(*ImGui::GetWindowDrawList(), {at.x, at.y + (height - size.y) * 0.5f},
                       header, 11, ui::hex_colour(ui::palette::slate_700));
  ui::record_widget({header, ui::WidgetRole::heading, true, false,
                     {at.x, at.y, at.x + size.x, at.y + height}});
  ImGui::SetCursorScreenPos({at.x + ImGui::GetContentRegionAvail().x - 16, at.y + (height - 16) * 0.5f});
  if (ui::icon_button("X", "Close the list", true).clicked) outcome.close_requested = true;
  ImGui::SetCursorScreenPos({at.x, at.y + height + 4});
  ImGui::BeginChild("find-results-rows", {0, 0}, false);
  find_result_rows(app, outcome);
  ImGui::EndChild();
}

}  // namespace

void apply_find_results_outcome(state::App& app, const FindResultsOutcome& outcome) {
  if (outcome.close_requested) app.find.show_all = false;
  if (outcome.chosen_row) {
    app.find.current = *outcome.chosen_row;
    go_to_match(app, *outcome.chosen_row);
  }
}

void find_results_window(state::App& app) {
  if (!app.find.open || !app.find.show_all || app.find.matches.empty()) return;
  const render::Rect& view = app.view.viewport_rect;
  ImGui::SetNextWindowPos({view.x + view.width - kPanelWidth, view.y});
  ImGui::SetNextWindowSize({kPanelWidth, std::max(view.height, 1.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {kPanelMargin, kPanelMargin});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::white)));
  ImGui::PushStyleColor(ImGuiCol_Border, ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::slate_200)));
  FindResultsOutcome outcome;
  ImGui::Begin("find-results", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar);
  find_results_panel(app, outcome);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);
  apply_find_results_outcome(app, outcome);
}

}  // namespace pdf::panels
