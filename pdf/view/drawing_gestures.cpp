/*
 * Turns pointer gestures of the drawing and marking tools into marks on a page. A drag is held in
 * app.per_document.drag: follow_tool_drag updates it, and drag_preview_marks turns it into marks,
 * both for painting and for the commit on release, so the two start from the same result. The
 * polygon has a draft of its own, which outlives single clicks and frames until it is finished or
 * dropped. Where a gesture changes the document, push_undo comes before the first change, so one
 * undo step covers the whole gesture.
 */
#include "pdf/view/drawing_gestures.hpp"

#include <algorithm>
#include <cmath>

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/highlight_groups.hpp"
#include "pdf/view/link_tick_gestures.hpp"
#include "pdfedit/comments/comment_dates.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/text/selection.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::view {
namespace {

// In page units. A mark is kept when either side exceeds this, so a box 40 wide and 1 high stays
// while one of 2 by 2 is dropped.
constexpr float kSmallestMark = 2;
constexpr float kCornerReach = 8;  // screen units
// In page units, taken off both coordinates of the click: a click at (100, 200) puts the comment
// at (90, 190).
constexpr float kCommentOffset = 10;
constexpr float kDraftOpacity = 0.7f;
constexpr float kRingRadius = 5;
constexpr float kRingWidth = 1.5f;

constexpr pdfedit::Color kInkRed{0.9f, 0.15f, 0.15f};
constexpr pdfedit::Color kHighlightYellow{1.0f, 0.92f, 0.23f};
constexpr float kHighlightOpacity = 0.4f;
constexpr pdfedit::Color kUnderlineBlue{0.15f, 0.39f, 0.92f};

bool marks_words(state::Tool tool) {
  return tool == state::Tool::Highlight || tool == state::Tool::Strikethrough ||
         tool == state::Tool::Underline;
}

// Doubles as the test for tools whose drag makes a box: the others get none. Underline has no kind
// of its own but is a Strikethrough with the last flag set.
std::optional<pdfedit::MarkKind> box_kind(state::Tool tool, float width, float height) {
  switch (tool) {
    case state::Tool::Highlight:
      return pdfedit::Highlight{width, height, kHighlightYellow, kHighlightOpacity};
    case state::Tool::Strikethrough:
      return pdfedit::Strikethrough{width, height, kInkRed, false};
    case state::Tool::Underline:
      return pdfedit::Strikethrough{width, height, kUnderlineBlue, true};
    case state::Tool::Redact:
      return pdfedit::Redact{width, height};
    case state::Tool::Link:
      return pdfedit::Link{width, height, std::nullopt, std::nullopt, std::nullopt};
    default:
      return std::nullopt;
  }
}

// The smallest x and the smallest y are taken separately, so the result need not be one of the
// points: (5, 1) and (2, 7) give (2, 1). No points give the origin, since infinity must not become
// a mark's position.
pdfedit::Point corner_of(const std::vector<pdfedit::Point>& points) {
  pdfedit::Point m{INFINITY, INFINITY};
  for (const pdfedit::Point& p : points) m = {std::min(m.x, p.x), std::min(m.y, p.y)};
  return points.empty() ? pdfedit::Point{} : m;
}

// Ink points are stored as offsets from the mark's position. With the corner from corner_of no
// offset is negative: (5, 1) against (2, 1) becomes (3, 0).
pdfedit::Stroke relative_to(const std::vector<pdfedit::Point>& points, pdfedit::Point m) {
  pdfedit::Stroke stroke;
  for (const pdfedit::Point& p : points) stroke.push_back({p.x - m.x, p.y - m.y});
  return stroke;
}

float distance(pdfedit::Point a, pdfedit::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

std::optional<std::size_t> position_of(const state::Document& document, std::uint64_t key) {
  for (std::size_t i = 0; i < document.pages.size(); ++i)
    if (document.pages[i].page_key == key) return i;
  return std::nullopt;
}

}  // namespace

// The order of the cases matters: word rectangles first, then a plain box, then a shape, then a
// freehand stroke. The polygon option makes nothing here, as polygon_step handles it.
std::vector<pdfedit::Mark> drag_preview_marks(const state::App& app, const state::PageDrag& drag) {
  if (drag.select_text) return {};
  std::vector<pdfedit::Mark> marks;
  auto add = [&](float x, float y, pdfedit::MarkKind kind) {
    marks.push_back(pdfedit::Mark{0, drag.page, x, y, std::move(kind)});
  };
  const state::Tool tool = app.editing.tool;
  // box_kind has a value for each tool that marks_words accepts, so it can be dereferenced here.
  // When no words were caught, these tools fall through to the next case and make one box of the
  // drag.
  if (marks_words(tool) && !drag.rects.empty()) {
    for (const pdfedit::Rect& r : drag.rects) add(r.x, r.y, *box_kind(tool, r.width, r.height));
  } else if (auto kind = box_kind(tool, std::abs(drag.current.x - drag.press.x),
                                  std::abs(drag.current.y - drag.press.y))) {
    // The drag may run in any direction, so the box is normalised: from (50, 80) to (20, 100) it
    // stands at (20, 80), 30 wide and 20 high.
    add(std::min(drag.press.x, drag.current.x), std::min(drag.press.y, drag.current.y), *kind);
  } else if (tool == state::Tool::Shapes && !app.editing.polygon_mode) {
    // Unlike the boxes, a shape starts at the press and keeps the signs of the drag: from (50, 80)
    // to (20, 100) its width is -30 and its height 20.
    add(drag.press.x, drag.press.y,
        pdfedit::Shape{app.editing.shape_kind, drag.current.x - drag.press.x,
                       drag.current.y - drag.press.y, app.editing.shape_color,
                       app.editing.shape_stroke_width});
  } else if (tool == state::Tool::Draw) {
    const pdfedit::Point m = corner_of(drag.points);
    add(m.x, m.y, pdfedit::Ink{{relative_to(drag.points, m)}, kInkRed, 1.5f});
  }
  return marks;
}

// The fresh mark must hold a Highlight, since std::get throws for another kind. The marks are only
// read; the caller removes the joined ones and takes over the box.
JoinedHighlight join_new_highlight(const pdfedit::Mark& fresh,
                                   const std::vector<pdfedit::Mark>& marks) {
  const auto& piece = std::get<pdfedit::Highlight>(fresh.kind);
  JoinedHighlight out{{fresh.x, fresh.y, piece.width, piece.height}, {}};
  // Each join widens the box and may bring a mark passed over earlier into reach, so passes repeat
  // until one joins nothing. A fresh box from 0 to 100 with marks at 200 to 300 and 100 to 200,
  // listed in that order, takes the second mark in the first pass and the first in the next.
  for (bool joined_any = true; joined_any;) {
    joined_any = false;
    for (const pdfedit::Mark& mark : marks) {
      const auto* other = std::get_if<pdfedit::Highlight>(&mark.kind);
      // Marks already joined lie inside the box and could match again; without this check
      // joined_any could be set in every pass and the loop would not end.
      if (!other || mark.page != fresh.page ||
          std::find(out.joined.begin(), out.joined.end(), mark.id) != out.joined.end())
        continue;
      const pdfedit::Rect e{mark.x, mark.y, other->width, other->height};
      if (!same_line_and_touching(out.box, e)) continue;
      const float x0 = std::min(out.box.x, e.x), y0 = std::min(out.box.y, e.y);
      out.box = {x0, y0, std::max(out.box.right(), e.right()) - x0,
                 std::max(out.box.bottom(), e.bottom()) - y0};
      out.joined.push_back(mark.id);
      joined_any = true;
    }
  }
  return out;
}

// Needs a drag under way, as the optional is dereferenced without a check. The point is stored
// before the early returns, so box and shape drags get it too.
void follow_tool_drag(state::App& app, pdfedit::Point current) {
  state::PageDrag& drag = *app.per_document.drag;
  drag.current = current;
  if (app.editing.tool == state::Tool::Draw) drag.points.push_back(current);
  if (!marks_words(app.editing.tool) || !app.document) return;
  state::Document& document = *app.document;
  const auto position = position_of(document, drag.page);
  const auto* file_page =
      position ? std::get_if<pdfedit::FilePage>(&document.pages[*position].origin) : nullptr;
  if (!file_page) return;  // a blank page has no words: the drag makes a box
  const auto& lines = state::page_text(document, file_page->index);
  // The selection is made afresh from the press each time, not extended, so dragging back towards
  // the press lets go of words again.
  const auto pieces = pdfedit::text::select_text_between(lines, drag.press, drag.current);
  drag.rects = pdfedit::text::selection_rectangles(lines, pieces);
  drag.text = pdfedit::text::selected_text(lines, pieces);
}

void finish_tool_drag(state::App& app, const state::PageDrag& drag) {
  std::vector<pdfedit::Mark> kept = drag_preview_marks(app, drag);
  // Written as a negated "greater than", so a mark whose bounds are not numbers is dropped as
  // well.
  std::erase_if(kept, [](const pdfedit::Mark& mark) {
    const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
    return !(b.width() > kSmallestMark || b.height() > kSmallestMark);
  });
  // Leaving before push_undo keeps a drag that made nothing from adding an undo step.
  if (kept.empty()) return;
  if (app.editing.tool == state::Tool::Link) {
    // The link window adds the link once it is confirmed.
    app.dialogs.link_editor = open_link_editor(kept.front(), false);
    return;
  }
  if (!app.document) return;
  state::Document& document = *app.document;
  state::push_undo(document);
  for (pdfedit::Mark& mark : kept) {
    if (auto* piece = std::get_if<pdfedit::Highlight>(&mark.kind)) {
      // Joined against the marks as they stand now, including pieces added by earlier rounds of
      // this loop, so touching pieces of one drag merge too.
      const JoinedHighlight joined = join_new_highlight(mark, document.marks);
      std::erase_if(document.marks, [&](const pdfedit::Mark& m) {
        return std::find(joined.joined.begin(), joined.joined.end(), m.id) != joined.joined.end();
      });
      mark.x = joined.box.x;
      mark.y = joined.box.y;
      piece->width = joined.box.width;
      piece->height = joined.box.height;
    }
    state::add_mark(document, mark.page, mark.x, mark.y, std::move(mark.kind));
  }
}

void paint_drag_preview(ImDrawList& painter, const state::App& app, const PageTransform& transform,
                        std::uint64_t page_key) {
  if (!app.per_document.drag || app.per_document.drag->page != page_key ||
      app.per_document.drag->moving || app.per_document.drag->resizing ||
      app.per_document.drag->rotating)
    return;
  for (const pdfedit::Mark& mark : drag_preview_marks(app, *app.per_document.drag))
    paint_mark(painter, transform, mark, nullptr);
}

// A name of white space alone counts as no name, and the author is left unset. If add_mark gives
// no id, the selection stays as it was.
void comment_click(state::App& app, std::uint64_t page_key, pdfedit::Point point, std::time_t now) {
  if (!app.document) return;
  state::Document& document = *app.document;
  const std::string name{pdfedit::text::trim_white_space(app.settings.name)};
  pdfedit::Comment comment;
  if (!name.empty()) comment.author = name;
  comment.at = pdfedit::comments::local_date_text(now);
  state::push_undo(document);
  const auto id = state::add_mark(document, page_key, point.x - kCommentOffset,
                                  point.y - kCommentOffset, std::move(comment));
  if (!id) return;
  app.per_document.selected_mark = *id;
  app.per_document.also_selected.clear();
  app.per_document.editing_mark = *id;
}

// The order of the checks decides: Escape wins over finishing, and finishing over adding a corner.
void polygon_step(state::App& app, std::uint64_t page_key, float zoom, const PolygonInput& input) {
  std::optional<state::PolygonDraft>& draft = app.per_document.polygon_corners;
  // Only a click on another page gives up the draft, and that same click then starts a new one
  // there. Moving the pointer across other pages leaves it alone.
  if (draft && draft->page != page_key && input.clicked) draft.reset();
  if (input.escape) {
    draft.reset();
    return;
  }
  if (input.hovered && draft && draft->page == page_key) draft->hover = input.pointer;
  // The second click of a double click returns here without adding a corner.
  if (input.enter || (input.clicked && input.double_click)) {
    finish_polygon(app);
    return;
  }
  if (!input.clicked) return;
  // At zoom 2 the reach is 4 page units, at zoom 0.5 it is 16. The lower bound keeps a zoom of
  // zero from dividing by zero.
  const float reach = kCornerReach / std::max(zoom, 0.0001f);
  const pdfedit::Point p = input.pointer;
  if (!draft) {
    draft = state::PolygonDraft{{p}, page_key, p};
    return;
  }
  // Clicking the first corner closes the polygon only from three corners on; before that it is an
  // ordinary click.
  if (draft->points.size() >= 3 && distance(p, draft->points.front()) <= reach) {
    finish_polygon(app);
    return;
  }
  // A click within reach of the last corner adds nothing, which avoids sides too short to see.
  if (draft->points.empty() || distance(p, draft->points.back()) > reach)
    draft->points.push_back(p);
  draft->hover = p;
}

// The draft is taken out of the app first, so it is gone even when it has too few corners, and a
// second call does nothing.
void finish_polygon(state::App& app) {
  std::optional<state::PolygonDraft> draft =
      std::exchange(app.per_document.polygon_corners, std::nullopt);
  if (!draft || draft->points.size() < 3 || !app.document) return;
  std::vector<pdfedit::Point> corners = draft->points;
  // A stroke does not close itself, so the first corner is repeated at the end: three corners
  // become four points.
  corners.push_back(corners.front());
  const pdfedit::Point m = corner_of(corners);
  state::push_undo(*app.document);
  const auto id = state::add_mark(
      *app.document, draft->page, m.x, m.y,
      pdfedit::Ink{
          {relative_to(corners, m)}, app.editing.shape_color, app.editing.shape_stroke_width});
  if (!id) return;
  app.per_document.selected_mark = *id;
  app.per_document.also_selected.clear();
}

void paint_polygon_draft(ImDrawList& painter, const state::App& app, const PageTransform& transform,
                         std::uint64_t page_key) {
  if (!app.per_document.polygon_corners || app.per_document.polygon_corners->page != page_key)
    return;
  const state::PolygonDraft& draft = *app.per_document.polygon_corners;
  std::vector<pdfedit::Point> line = draft.points;
  if (draft.hover) line.push_back(*draft.hover);
  const ScreenColour opaque = mark_colour(app.editing.shape_color);
  // The colour is premultiplied, so the channels must shrink along with the alpha: 179 is 0.7 of
  // 255, and a channel of 200 becomes 140.
  ScreenColour faded = fixed_colour(0, 0, 0, 179);
  for (int c = 0; c < 3; ++c)
    faded.premultiplied[c] =
        static_cast<std::uint8_t>(opaque.premultiplied[c] * kDraftOpacity + 0.5f);
  paint_polyline(painter, transform, line, app.editing.shape_stroke_width, faded);
  if (draft.points.empty()) return;
  const ImVec2 first = to_screen(transform, draft.points.front());
  painter.AddCircleFilled(first, kRingRadius, IM_COL32_WHITE);
  painter.AddCircle(first, kRingRadius, toolkit_colour(opaque), 0, kRingWidth);
}

}  // namespace pdf::view
