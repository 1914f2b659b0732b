/*
 * Draws the side panel of an open document: a row of tabs and, under it, the page thumbnails, the
 * bookmarks or the comments. A click on a tab changes the index in `app.panels` before the body is
 * chosen, so the new body shows in the same frame. The thumbnail list is laid out from one fixed
 * row height, which lets it set its scroll before drawing and skip the rows out of view. A click
 * on a thumbnail leaves a scroll request in `per_document` instead of moving the view from here.
 */
#include "pdf/panels/side_panel.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "pdf/panels/bookmarks_tab.hpp"
#include "pdf/panels/comments_list.hpp"
#include "pdf/panels/thumbnails.hpp"
#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::panels {

namespace {

constexpr float kTabGap = 4;
constexpr float kTabHeight = 22;
constexpr float kTabCaption = 11;
constexpr float kTabBelow = 6;
constexpr float kThumbnailTop = 3;
constexpr float kLabelGap = 2;

constexpr ImU32 kInk = ui::hex_colour(ui::palette::slate_900);
constexpr ImU32 kCaption = ui::hex_colour(ui::palette::slate_500);
constexpr ImU32 kHoverFill = ui::hex_colour(ui::palette::slate_100);
constexpr ImU32 kWhite = ui::hex_colour(ui::palette::white);
constexpr ImU32 kInView = ui::hex_colour(ui::palette::indigo_600);
constexpr ImU32 kEdge = ui::hex_colour(ui::palette::slate_200);

// Indexed by tab number, the value `side_panel` casts to `SidePanelTab`, so the order here has to
// agree with that enum.
constexpr std::array<const char*, 3> kTabCaptions = {"Pages", "Bookmarks", "Comments"};

// Applied when the list's scroll area is next begun, in this frame.
void scroll_next_window_to(float y) {
  ImGuiContext& g = *GImGui;
  // The next window begun consumes this, child windows included, so no other window may be begun
  // between this call and the list's `BeginChild`.
  g.NextWindowData.Flags |= ImGuiNextWindowDataFlags_HasScroll;
  g.NextWindowData.ScrollVal = {0, y};
}

void record(std::string label, ui::WidgetRole role, bool selected, const ui::Interaction& i) {
  ui::record_widget({std::move(label), role, true, selected, i.rect});
}

// One thumbnail and its label; true when clicked.
bool thumbnail_cell(std::size_t position, std::uint64_t key, ImVec2 size,
                    std::optional<ImTextureID> picture, bool in_view, const std::string& label) {
  // Kept because the cursor moves to centre the sheet and has to come back for the row's own item.
  const ImVec2 row = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::SetCursorScreenPos({row.x + std::max(0.0f, (width - size.x) / 2), row.y + kThumbnailTop});
  // The id comes from the page key and not the position, so it stays with the page when its place
  // changes.
  const auto cell =
      ui::paint::reserve(ui::paint::widget_id("thumbnail", std::to_string(key)), size, true);
  const std::string page = "Page " + std::to_string(position + 1);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  // The sheet, its edge and its picture sit on whole screen pixels, so the picture is not
  // resampled by a fraction of a pixel.
  const ImVec2 sheet = on_whole_pixel(cell.min);
  const ImVec2 sheet_end{sheet.x + size.x, sheet.y + size.y};
  const float edge = in_view ? 2.0f : 1.0f;
  // Grown by half the line width on each side, so the thicker line of the current page thickens
  // outwards. The white sheet is painted afterwards and covers what falls inside.
  painter.AddRect({sheet.x - edge / 2, sheet.y - edge / 2},
                  {sheet_end.x + edge / 2, sheet_end.y + edge / 2}, in_view ? kInView : kEdge, 0, 0,
                  edge);
  painter.AddRectFilled(sheet, sheet_end, kWhite);
  // Until there is a picture, the white sheet stands in for the page.
  if (picture) draw_thumbnail(painter, *picture, sheet, size);
  ui::paint::tooltip(cell.interaction, page);
  record(page, ui::WidgetRole::button, in_view, cell.interaction);

  const float text_size = ImGui::GetFontSize();
  const ImVec2 extent = ui::paint::text_size(label, text_size);
  ui::paint::draw_text(painter,
                       {row.x + std::max(0.0f, (width - extent.x) / 2), cell.max.y + kLabelGap},
                       label, text_size, kCaption);
  // Every row is the same height, so the list can skip the rows out of view.
  ImGui::SetCursorScreenPos(row);
  ImGui::Dummy({width, kThumbnailRow});
  return cell.interaction.clicked;
}

// Needs an open document, which `side_panel_host` checks before anything here runs.
void pages_tab(state::App& app) {
  state::Document& document = *app.document;
  forget_other_density(app.render.thumbnail_textures, app.render.side_thumbnails_density,
                       app.desktop.shell);
  const std::size_t count = document.pages.size();
  // Dear ImGui adds the item spacing after each row's `Dummy`, so this is the distance between the
  // tops of two rows. The clipper and the scroll both count in it.
  const float pitch = kThumbnailRow + ImGui::GetStyle().ItemSpacing.y;
  // The list's height is known before it is drawn, so a scroll set now is not cut short.
  ImGui::SetNextWindowContentSize({0, pitch * static_cast<float>(count)});
  // Scrolls only when the current page has changed; otherwise the list would be pulled back each
  // frame and the user could not scroll it.
  if (app.per_document.thumbnail_followed_page != app.per_document.current_page) {
    app.per_document.thumbnail_followed_page = app.per_document.current_page;
    scroll_next_window_to(thumbnail_scroll_for(app.per_document.current_page, pitch));
  }
  const std::optional<std::vector<std::string>>& labels = state::page_label_texts(document);

  std::set<std::uint64_t> shown;
  std::optional<std::size_t> clicked;
  ImGui::BeginChild("thumbnails", {0, 0}, false);
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(count), pitch);
  while (clipper.Step()) {
    for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
      const auto position = static_cast<std::size_t>(row);
      const pdfedit::PageEntry& entry = document.pages[position];
      shown.insert(entry.page_key);
      const state::PageGeometry geometry = state::page_geometry(document, position);
      // Fits the longer side to `kThumbnailSide` without enlarging a small page. A 600 by 800 page
      // that has to shrink gets that height and three quarters of it as width. The 1 inside the
      // max prevents a division by zero.
      const float scale =
          std::min(kThumbnailSide / std::max({geometry.width, geometry.height, 1.0f}), 1.0f);
      const ImVec2 size{std::max(geometry.width * scale, 1.0f),
                        std::max(geometry.height * scale, 1.0f)};
      // The workers start when a row is first drawn without a queue, and later rows and frames
      // share them. The callback holds its own repainter and not `app`; with no shell it stays
      // empty.
      if (!app.render.render_queue) {
        std::function<void()> repaint;
        if (app.desktop.shell) {
          repaint = [repainter = app.desktop.shell->repainter()] { repainter.request_repaint(); };
        }
        app.render.render_queue = render::start_mupdf_paint_workers(repaint);
      }
      const std::optional<ImTextureID> picture =
          cached_thumbnail(*app.render.render_queue, document, entry, app.render.thumbnail_textures,
                           std::max(size.x, size.y), render::RenderOwner::Side);
      // Falls back to the plain page number when the file has no labels or too few of them.
      const std::string label =
          labels && position < labels->size() ? (*labels)[position] : std::to_string(position + 1);
      if (thumbnail_cell(position, entry.page_key, size, picture,
                         position == app.per_document.current_page, label))
        clicked = position;
    }
  }
  ImGui::EndChild();

  // Only the thumbnails in view stay in memory.
  for (auto it = app.render.thumbnail_textures.begin();
       it != app.render.thumbnail_textures.end();) {
    if (shown.contains(it->first)) {
      ++it;
      continue;
    }
    // The texture goes first, since erasing the entry loses its handle.
    if (app.desktop.shell && it->second.texture)
      app.desktop.shell->free_texture(it->second.texture);
    it = app.render.thumbnail_textures.erase(it);
  }
  if (clicked) app.per_document.scroll_request = state::ScrollRequest{*clicked, std::nullopt};
}

}  // namespace

float thumbnail_scroll_for(std::size_t position, float row_pitch) {
  // Leaves 120 units of earlier rows above the page: position 3 at a pitch of 150 gives 450 - 120
  // = 330. The first page would give -120, so it stops at 0.
  return std::max(0.0f, row_pitch * static_cast<float>(position) - 120.0f);
}

void side_panel_tabs(bool offer_bookmarks, std::uint8_t& tab) {
  // Holds tab numbers, which differ from places in the row: without bookmarks it is 0 and 2.
  // `captions` goes by place, `kTabCaptions` by number.
  std::vector<std::uint8_t> tabs = {0};
  if (offer_bookmarks) tabs.push_back(1);
  tabs.push_back(2);
  ImFont* bold = ui::strong_font();
  std::vector<float> captions;
  float natural = 0;
  for (std::uint8_t t : tabs) {
    captions.push_back(ui::paint::text_size(kTabCaptions[t], kTabCaption, bold).x);
    natural += captions.back() + 16;
  }
  const float gaps = kTabGap * static_cast<float>(tabs.size() - 1);
  // Width left over is shared equally: 300 available, 220 natural and two gaps of 4 leave 72, or
  // 24 for each of three tabs. In a narrower panel the share is 0 and the tabs keep their natural
  // width.
  const float spare = std::max(0.0f, ImGui::GetContentRegionAvail().x - natural - gaps);
  const float share = spare / static_cast<float>(tabs.size());

  // Makes `SameLine` leave the same gap that was subtracted above.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kTabGap, ImGui::GetStyle().ItemSpacing.y});
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  for (std::size_t n = 0; n < tabs.size(); ++n) {
    if (n > 0) ImGui::SameLine();
    const char* caption = kTabCaptions[tabs[n]];
    const float width = std::max(captions[n] + 16 + share, captions[n] + 12);
    const auto r = ui::paint::reserve(ui::paint::widget_id(caption, "side-panel-tab"),
                                      {width, kTabHeight}, true);
    const bool selected = tab == tabs[n];
    if (r.visible) {
      if (selected || r.interaction.hovered)
        painter.AddRectFilled(r.min, r.max, selected ? kInk : kHoverFill, kTabHeight / 2);
      const ImVec2 extent = ui::paint::text_size(caption, kTabCaption, bold);
      ui::paint::draw_text(painter,
                           {(r.min.x + r.max.x - extent.x) / 2, (r.min.y + r.max.y - extent.y) / 2},
                           caption, kTabCaption, selected ? kWhite : kCaption, bold);
    }
    record(caption, ui::WidgetRole::tab, selected, r.interaction);
    // `selected` was read before this, so the clicked tab is highlighted from the next frame.
    if (r.interaction.clicked) tab = tabs[n];
  }
  ImGui::PopStyleVar();
}

void side_panel(state::App& app) {
  side_panel_tabs(true, app.panels.side_tab);
  ImGui::Dummy({0, kTabBelow});
  switch (static_cast<SidePanelTab>(app.panels.side_tab)) {
    case SidePanelTab::Bookmarks:
      bookmarks_tab(app);
      break;
    case SidePanelTab::Comments:
      comments_tab_list(app);
      break;
    // Takes any other number too, so an unknown tab index shows the pages.
    default:
      pages_tab(app);
      break;
  }
}

void side_panel_host(state::App& app) {
  if (app.document) side_panel(app);
}

}  // namespace pdf::panels
