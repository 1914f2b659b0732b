#pragma once

// What the drawing and marking tools make on a page: the marks a drag would make (painted live
// while it runs, and exactly those committed on release), new highlights joining the pieces
// they touch on their line, a comment placed by a click, and the polygon clicked corner by
// corner with the Shapes tool.

#include <imgui.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/rect.hpp"

namespace pdf::state {
struct App;
struct PageDrag;
}  // namespace pdf::state

namespace pdf::view {

// The marks the drag would make with the current tool, ids 0, on the drag's page; nothing for a
// Select drag over the page's words.
std::vector<pdfedit::Mark> drag_preview_marks(const state::App& app, const state::PageDrag& drag);

// The box a new highlight takes once joined with the page's highlights on its line that touch
// it (repeated until none is left), and the ids of those it swallowed.
struct JoinedHighlight {
  pdfedit::Rect box;
  std::vector<std::uint64_t> joined;
  bool operator==(const JoinedHighlight&) const = default;
};
JoinedHighlight join_new_highlight(const pdfedit::Mark& fresh,
                                   const std::vector<pdfedit::Mark>& marks);

// A drag step of a drawing tool at the page point: Draw adds the point, the text tools select
// the words between the press and it.
void follow_tool_drag(state::App& app, pdfedit::Point current);

// The drag ended on its page: keeps the marks over 2 units across or high and adds them in one
// undo step, or with the Link tool opens the link window for the box.
void finish_tool_drag(state::App& app, const state::PageDrag& drag);

// Paints the marks of the drag under way on this page.
void paint_drag_preview(ImDrawList& painter, const state::App& app, const PageTransform& transform,
                        std::uint64_t page_key);

// A Comment tool click at the page point: an empty comment 10 units below and left of it,
// selected and open for typing.
void comment_click(state::App& app, std::uint64_t page_key, pdfedit::Point point,
                   std::time_t now);

// What one page row sees of the pointer and keys for the polygon.
struct PolygonInput {
  bool hovered = false;
  bool clicked = false;
  bool double_click = false;
  bool enter = false;
  bool escape = false;
  pdfedit::Point pointer;  // page space
};

// One frame of the polygon option on a page; the zoom turns 8 screen units into page units.
void polygon_step(state::App& app, std::uint64_t page_key, float zoom, const PolygonInput& input);

// Closes the polygon in progress into an Ink of its corners; fewer than 3 make nothing.
void finish_polygon(state::App& app);

// The sides clicked so far, on to the pointer, and the first corner's ring.
void paint_polygon_draft(ImDrawList& painter, const state::App& app, const PageTransform& transform,
                         std::uint64_t page_key);

}  // namespace pdf::view
