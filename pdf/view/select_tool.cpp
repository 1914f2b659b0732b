/*
 * Turns each frame's pointer input on a page into selecting, editing, moving, resizing and turning
 * marks, and hands the clicks and drags of other tools to their handlers. page_pointer_steps is
 * the entry: it handles a click first, then opens, follows and ends a drag. The drag lives in
 * app.per_document.drag between frames and belongs to the page it began on. A move, resize or turn
 * takes an undo snapshot before the mark changes.
 */
#include "pdf/view/select_tool.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/view/drawing_gestures.hpp"
#include "pdf/view/highlight_groups.hpp"
#include "pdf/view/link_tick_gestures.hpp"
#include "pdf/view/mark_overlay.hpp"
#include "pdf/view/start_text_edit.hpp"
#include "pdf/view/text_box_editing.hpp"
#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/model/mark_kinds.hpp"

namespace pdf::view {

namespace {

constexpr float kToDegrees = 57.29578f;
constexpr float kSmallestRatioChange = std::numeric_limits<float>::epsilon();

float cross(ImVec2 a, ImVec2 b, ImVec2 p) {
  return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// The point is inside when it lies on the same side of all four edges of a convex quad. Either
// sign will do, so the corners may run either way round, and zero passes, so edges count as
// inside.
bool inside_quad(const std::array<ImVec2, 4>& q, ImVec2 p) {
  bool all_ge = true, all_le = true;
  for (std::size_t i = 0; i < 4; ++i) {
    const float c = cross(q[i], q[(i + 1) % 4], p);
    all_ge = all_ge && c >= 0;
    all_le = all_le && c <= 0;
  }
  return all_ge || all_le;
}

// The inner fmod keeps the sign of its input, hence the added turn and the second fmod: -30
// becomes 330, and 370 becomes 10 + 360 and then 10.
float wrap_degrees(float degrees) { return std::fmod(std::fmod(degrees, 360.0f) + 360.0f, 360.0f); }

pdfedit::Mark* live_mark(state::Document& document, std::uint64_t id) {
  auto found = std::find_if(document.marks.begin(), document.marks.end(),
                            [&](const pdfedit::Mark& m) { return m.id == id; });
  return found == document.marks.end() ? nullptr : &*found;
}

const pdfedit::Mark* in_list(const std::vector<const pdfedit::Mark*>& marks,
                             std::optional<std::uint64_t> id) {
  if (!id) return nullptr;
  for (const pdfedit::Mark* mark : marks)
    if (mark->id == *id) return mark;
  return nullptr;
}

float distance(ImVec2 a, ImVec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A miss clears the selection and tries the page's own words instead. Editing begins on a double
// click or on a click on the mark already selected, so the old selection is read before it is
// overwritten.
void select_click(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                  const std::vector<const pdfedit::Mark*>& marks, const PageResponse& response) {
  const std::optional<std::uint64_t> previous = app.per_document.selected_mark;
  app.per_document.selected_mark = hit_test_marks(transform, marks, response.pointer);
  app.per_document.also_selected =
      connected_highlight_ids(page_key, app.per_document.selected_mark, marks);
  const pdfedit::Mark* hit = in_list(marks, app.per_document.selected_mark);
  if (!hit) {
    start_text_edit(app, page_key, to_page(transform, response.pointer));
    return;
  }
  if (response.double_click && std::holds_alternative<pdfedit::Link>(hit->kind)) {
    edit_link(app, *hit);
    return;
  }
  if (response.double_click || previous == hit->id) {
    if (pdfedit::traits(hit->kind).has_words) {
      app.per_document.editing_mark = hit->id;
    } else {
      app.per_document.editing_mark.reset();
    }
  }
}

// Decides once, at the press, what the drag will do. With Select the handles of the selected mark
// win over the marks under the pointer, and text selection is left for a press that hits no mark.
void start_drag(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                const std::vector<const pdfedit::Mark*>& marks, const PageResponse& response) {
  state::PageDrag drag;
  const pdfedit::Point press = to_page(transform, response.press);
  bool handle = false;
  if (app.editing.tool == state::Tool::Select) {
    const pdfedit::Mark* selected = in_list(marks, app.per_document.selected_mark);
    const auto quad = selected ? mark_screen_quad(transform, *selected) : std::nullopt;
    if (quad && distance(response.press, rotate_handle_centre(*quad)) <= kRotateHandleReach) {
      state::push_undo(*app.document);
      drag.rotating = *selected;
      // The pointer's angle round the mark's origin at the press, in page space; continue_drag
      // subtracts it so the box does not jump when the turn begins.
      drag.start_angle = std::atan2(press.y - selected->y, press.x - selected->x) * kToDegrees;
      handle = true;
    } else if (selected && can_resize(selected->kind) &&
               distance(response.press, resize_handle_centre(transform, *selected)) <=
                   kResizeHandleReach) {
      state::push_undo(*app.document);
      drag.resizing = *selected;
      handle = true;
    } else if (auto hit = hit_test_marks(transform, marks, response.press)) {
      const pdfedit::Mark* mark = in_list(marks, hit);
      if (can_move(mark->kind)) {
        state::push_undo(*app.document);
        app.per_document.selected_mark = *hit;
        app.per_document.also_selected.clear();
        drag.moving = true;
        drag.mark = *hit;
      }
    } else {
      drag.select_text = true;
    }
  }
  if (!handle) app.per_document.text_selection.reset();
  drag.points = {press};
  drag.page = page_key;
  drag.press = press;
  drag.current = press;
  app.per_document.drag = std::move(drag);
}

void continue_drag(state::App& app, const PageTransform& transform, const PageResponse& response) {
  state::PageDrag& drag = *app.per_document.drag;
  drag.current = to_page(transform, response.pointer);
  state::Document& document = *app.document;
  if (drag.rotating) {
    const pdfedit::Mark& copy = *drag.rotating;
    const float a = std::atan2(drag.current.y - copy.y, drag.current.x - copy.x) * kToDegrees;
    // std::get throws on other kinds, so a turn must begin on a text box. A box at 10 degrees,
    // grabbed at 30 and dragged to 75, goes to 55.
    const float turned = std::get<pdfedit::TextBox>(copy.kind).rotation + a - drag.start_angle;
    if (pdfedit::Mark* live = live_mark(document, copy.id))
      if (auto* box = std::get_if<pdfedit::TextBox>(&live->kind))
        box->rotation = snap_rotation(turned, response.shift);
    return;
  }
  if (drag.resizing) {
    // The offset from the press is applied to the copy taken then, so limits and rounding do not
    // build up over frames. Page y grows upwards, so press minus current is the downward distance.
    if (pdfedit::Mark* live = live_mark(document, drag.resizing->id))
      *live =
          resize_mark(*drag.resizing, drag.current.x - drag.press.x, drag.press.y - drag.current.y);
    return;
  }
  if (!drag.moving) return;
  if (pdfedit::Mark* live = live_mark(document, drag.mark)) {
    const pdfedit::Point now = to_page(transform, response.pointer);
    const pdfedit::Point before = to_page(transform, response.previous);
    live->x += now.x - before.x;
    live->y += now.y - before.y;
  }
}

}  // namespace

std::optional<std::uint64_t> hit_test_marks(const PageTransform& transform,
                                            const std::vector<const pdfedit::Mark*>& marks,
                                            ImVec2 point) {
  for (auto it = marks.rbegin(); it != marks.rend(); ++it) {
    const pdfedit::Mark& mark = **it;
    if (auto quad = mark_screen_quad(transform, mark)) {
      if (inside_quad(*quad, point)) return mark.id;
      continue;
    }
    const ImRect r = text_box_screen_rect(transform, mark);
    if (point.x >= r.Min.x && point.x <= r.Max.x && point.y >= r.Min.y && point.y <= r.Max.y)
      return mark.id;
  }
  return std::nullopt;
}

pdfedit::Mark resize_mark(const pdfedit::Mark& mark, float dx, float dy) {
  pdfedit::Mark out = mark;
  std::visit(
      [&](auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, pdfedit::TextBox>) {
          // Dragging down enlarges the type and dx is ignored. From 12 points with dy 10 the size
          // is 22, and a run at 10 goes to 18.33, rounded to 18.5. A font size of zero gives an
          // infinite ratio, and the runs are left alone.
          const float size = std::clamp(kind.font_size + dy, 6.0f, 96.0f);
          const float ratio = size / kind.font_size;
          if (std::isfinite(ratio) && std::abs(ratio - 1) >= kSmallestRatioChange) {
            for (pdfedit::TextRun& run : kind.runs)
              if (run.size) run.size = std::round(*run.size * ratio * 2) / 2;
          }
          kind.font_size = size;
        } else if constexpr (std::is_same_v<K, pdfedit::Ink>) {
          // The bounds include half the stroke width on each side, so h is taken off to get the
          // extent of the points. A width of 100 dragged by 50 scales both axes by 1.5; the 0.01
          // avoids dividing by zero for an upright line.
          const float h = kind.stroke_width / 2;
          const pdfedit::Bounds b = pdfedit::geometry::mark_bounds(mark);
          const float w = (b.max_x - h) - (b.min_x + h);
          const float s = std::max((w + dx) / std::max(w, 0.01f), 0.1f);
          // The top left corner relative to the mark's origin, as the points are stored; scaling
          // about it keeps that corner in place.
          const pdfedit::Point anchor{b.min_x + h - mark.x, b.max_y - h - mark.y};
          for (pdfedit::Stroke& stroke : kind.strokes)
            for (pdfedit::Point& p : stroke)
              p = {anchor.x + (p.x - anchor.x) * s, anchor.y + (p.y - anchor.y) * s};
        } else if constexpr (std::is_same_v<K, pdfedit::Checkbox>) {
          const float side = std::clamp(kind.width + dx, 4.0f, 60.0f);
          kind.width = side;
          kind.height = side;
        } else if constexpr (std::is_same_v<K, pdfedit::Stamp>) {
          const float width = std::max(kind.width + dx, 12.0f);
          const float height = std::max(kind.height + dy, 12.0f);
          // The height grows downwards and the top edge stays: y 100 and height 40 with dy 20 give
          // y 80 and height 60, the top still at 140.
          out.y = mark.y + kind.height - height;
          kind.width = width;
          kind.height = height;
        } else if constexpr (std::is_same_v<K, pdfedit::Image>) {
          const float width = std::max(kind.width + dx, 12.0f);
          // The height follows the width to keep the proportions: 200 by 100 with dx 50 becomes
          // 250 by 125.
          const float height = kind.height * width / std::max(kind.width, 0.01f);
          out.y = mark.y + kind.height - height;
          kind.width = width;
          kind.height = height;
        } else {
          // Kinds that cannot be resized come back unchanged; one marked resizable without a
          // branch above stops the build.
          static_assert(!pdfedit::kind_traits<K>.resizable, "how this kind is resized");
        }
      },
      out.kind);
  return out;
}

float snap_rotation(float degrees, bool shift) {
  float n = wrap_degrees(degrees);
  if (shift) {
    n = std::round(n / 15) * 15;
  } else {
    // 47 rests at 45, while 50 is 5 away and stays 50. 358 snaps to 360, which the last wrap turns
    // into 0.
    const float s = std::round(n / 45) * 45;
    n = std::abs(n - s) <= 4 ? s : std::round(n);
  }
  return wrap_degrees(n);
}

bool can_move(const pdfedit::MarkKind& kind) { return pdfedit::traits(kind).movable; }

void page_pointer_steps(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                        const PageResponse& response) {
  if (!app.document) return;
  const std::vector<const pdfedit::Mark*> marks = page_mark_list(app, page_key);
  if (response.clicked) {
    app.per_document.text_selection.reset();
    // The open edit ends before the click reaches a tool, since the tool may open an edit on
    // another mark.
    if (app.per_document.editing_mark) state::finish_text_edit(app);
    if (app.editing.tool == state::Tool::Select)
      select_click(app, transform, page_key, marks, response);
    const pdfedit::Point point = to_page(transform, response.pointer);
    if (app.editing.tool == state::Tool::Highlight)
      highlight_click(app, transform, page_key, marks, response.pointer);
    if (app.editing.tool == state::Tool::TextBox) text_box_click(app, page_key, point);
    if (app.editing.tool == state::Tool::Comment)
      comment_click(app, page_key, point, std::time(nullptr));
    if (app.editing.tool == state::Tool::TickBox) tick_box_click(app, page_key, point);
  }
  // The polygon option takes clicks for corners and makes nothing of a drag.
  if (app.editing.tool == state::Tool::Shapes && app.editing.polygon_mode) return;
  if (response.drag_started && !app.per_document.drag)
    start_drag(app, transform, page_key, marks, response);
  // Worked out after start_drag, so a drag begun this frame can be followed at once. Pages other
  // than the one it began on leave it alone.
  const bool ours = app.per_document.drag && app.per_document.drag->page == page_key;
  const bool drawing = ours && app.editing.tool != state::Tool::Select;
  if (ours && response.dragging) {
    continue_drag(app, transform, response);
    if (drawing) follow_tool_drag(app, to_page(transform, response.pointer));
  }
  if (ours && response.drag_stopped) {
    // The drag is taken out of the app state first, so finish_tool_drag works on a copy with no
    // drag left open.
    const state::PageDrag drag = *std::exchange(app.per_document.drag, std::nullopt);
    // Words the drag went over stay selected for copying.
    if (drag.select_text && !drag.rects.empty())
      app.per_document.text_selection = state::TextSelection{page_key, drag.rects, drag.text};
    if (drawing) finish_tool_drag(app, drag);
  }
}

}  // namespace pdf::view
