/*
 * Converts page-space rectangles to screen boxes and paints them over a page: match fills, an
 * outline on the current match, and a tint on selected words. A Mapping made in each call from the
 * page's geometry, zoom and screen rectangle carries points both ways, the gesture taking the
 * pointer back to page space and the painting taking stored rectangles forward. The gesture leaves
 * its rectangles and text in the app's drag, where the painting reads them, so it has to run first
 * for the tint to keep up with the pointer. Both entry points do nothing without a document or for
 * a position past its last page.
 */
#include "pdf/view/text_selection_view.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdfedit/text/selection.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::view {
namespace {

// The back end blends straight alpha: #FACC15 at 90 of 255 for matches, the selection tint
// #007BFF at 77 of 255.
constexpr ImU32 kMatchFill = ui::hex_colour(ui::palette::page_match, 90);
constexpr ImU32 kCurrentOutline = ui::hex_colour(ui::palette::current_match);
constexpr ImU32 kSelectionTint = ui::hex_colour(ui::palette::text_selection, 77);

struct Mapping {
  state::PageGeometry geometry;
  float zoom;
  render::Rect page;

  ImVec2 to_screen(float x, float y) const {
    // The transform applies first, then zoom, then the page's screen corner; to_page undoes them
    // in reverse. With {1, 0, 0, -1, 0, 800}, zoom 2 and the page at (10, 20), the point (100,
    // 700) becomes (100, 100) and lands at (210, 220).
    const auto& t = geometry.transform;
    return {static_cast<float>(t[0] * x + t[2] * y + t[4]) * zoom + page.x,
            static_cast<float>(t[1] * x + t[3] * y + t[5]) * zoom + page.y};
  }
  pdfedit::Point to_page(ImVec2 screen) const {
    const auto& [a, b, c, d, e, f] = geometry.transform;
    const double sx = (screen.x - page.x) / zoom - e;
    const double sy = (screen.y - page.y) / zoom - f;
    const double det = a * d - b * c;
    // A transform that flattens the page has no inverse, so a default point is returned instead of
    // dividing by zero.
    if (det == 0) return {};
    return {static_cast<float>((d * sx - c * sy) / det),
            static_cast<float>((a * sy - b * sx) / det)};
  }
  // The screen box of a page-space rectangle's four corners.
  std::pair<ImVec2, ImVec2> box(const pdfedit::Rect& r) const {
    // Starts inside out so the first corner sets both ends. Taking all four corners keeps lo above
    // and left of hi even when the transform flips or turns the page.
    ImVec2 lo{INFINITY, INFINITY}, hi{-INFINITY, -INFINITY};
    for (ImVec2 p : {to_screen(r.x, r.y), to_screen(r.right(), r.y), to_screen(r.x, r.bottom()),
                     to_screen(r.right(), r.bottom())}) {
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
    }
    return {lo, hi};
  }
};

Mapping mapping_of(const state::App& app, std::size_t position, const render::Rect& page,
                   float zoom) {
  return {state::page_geometry(*app.document, position), zoom, page};
}

void select_between(state::App& app, state::PageDrag& drag, std::size_t position) {
  // Cleared before the page is looked at, so a page that did not come from the file ends with
  // nothing selected rather than the last result.
  drag.rects.clear();
  drag.text.clear();
  const auto* file_page = std::get_if<pdfedit::FilePage>(&app.document->pages[position].origin);
  if (!file_page) return;
  // Text is looked up by the page's index in the file, which need not equal its position in the
  // document's page order.
  const auto& lines = state::page_text(*app.document, file_page->index);
  const auto pieces = pdfedit::text::select_text_between(lines, drag.press, drag.current);
  drag.rects = pdfedit::text::selection_rectangles(lines, pieces);
  drag.text = pdfedit::text::selected_text(lines, pieces);
}

}  // namespace

void text_selection_gesture(state::App& app, std::size_t position, const render::Rect& page,
                            float zoom, bool active) {
  if (!app.document || position >= app.document->pages.size()) return;
  const std::uint64_t key = app.document->pages[position].page_key;
  // The Select drag that began over no mark (select_text) follows the pointer over the words.
  if (!active || !app.per_document.drag || !app.per_document.drag->select_text ||
      app.per_document.drag->page != key)
    return;
  const Mapping map = mapping_of(app, position, page, zoom);
  // Only the moving end changes; the press point stays where the drag began, in page space.
  app.per_document.drag->current = map.to_page(ImGui::GetIO().MousePos);
  select_between(app, *app.per_document.drag, position);
}

void paint_page_text_overlays(const state::App& app, std::size_t position, const render::Rect& page,
                              float zoom) {
  if (!app.document || position >= app.document->pages.size()) return;
  const std::uint64_t key = app.document->pages[position].page_key;
  const Mapping map = mapping_of(app, position, page, zoom);
  ImDrawList& painter = *ImGui::GetWindowDrawList();
  const state::FindState& find = app.per_document.find;
  for (std::size_t i = 0; i < find.matches.size(); ++i) {
    const state::PageMatch& match = find.matches[i];
    if (match.page != key) continue;
    // A match equal to the current one counts as current too, not just the same index. The bounds
    // test keeps an index past the list from being read.
    const bool current = i == find.current || (find.current < find.matches.size() &&
                                               find.matches[find.current] == match);
    for (const pdfedit::Rect& r : match.rects) {
      const auto [lo, hi] = map.box(r);
      painter.AddRectFilled(lo, hi, kMatchFill, 2);
      if (current) {
        // The box grows by 1.5 pixels on each side so the 2-pixel stroke runs round the fill
        // rather than over it.
        painter.AddRect({lo.x - 1.5f, lo.y - 1.5f}, {hi.x + 1.5f, hi.y + 1.5f}, kCurrentOutline, 2,
                        0, 2);
      }
    }
  }
  auto tint = [&](const std::vector<pdfedit::Rect>& rects) {
    for (const pdfedit::Rect& r : rects) {
      const auto [lo, hi] = map.box(r);
      painter.AddRectFilled(lo, hi, kSelectionTint);
    }
  };
  if (app.per_document.drag && app.per_document.drag->select_text &&
      app.per_document.drag->page == key)
    tint(app.per_document.drag->rects);
  if (app.per_document.text_selection && app.per_document.text_selection->page_key == key)
    tint(app.per_document.text_selection->rects);
}

}  // namespace pdf::view
