#pragma once

// The pointer on a page: what a click, a double click and a drag do with the Select tool
// (select, move, resize, turn, start editing), and the pure geometry they stand on.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// What the pointer did to one page's area this frame.
struct PageResponse {
  bool hovered = false;
  bool clicked = false;       // released over the page, or the area was activated by key
  bool double_click = false;  // the click was the second of a double click
  bool drag_started = false;
  bool dragging = false;
  bool drag_stopped = false;
  bool shift = false;
  ImVec2 pointer;   // on screen
  ImVec2 press;     // where the button went down
  ImVec2 previous;  // the pointer one frame's motion ago
};

// The topmost mark (latest in the list) under the screen point: inside a text box's turned
// quad, or inside any other mark's screen rectangle, edges included.
std::optional<std::uint64_t> hit_test_marks(const PageTransform& transform,
                                            const std::vector<const pdfedit::Mark*>& marks,
                                            ImVec2 point);

// The mark resized by a handle drag: dx to the right and dy downwards, in page units.
pdfedit::Mark resize_mark(const pdfedit::Mark& mark, float dx, float dy);

// A turn in degrees snapped as the handle lets it rest: to 15-degree steps with Shift, else to
// a multiple of 45 within 4 degrees or a whole degree; always in [0, 360).
float snap_rotation(float degrees, bool shift);

// Whether a drag moves the mark (highlights, strike-throughs and redactions stay put).
bool can_move(const pdfedit::MarkKind& kind);

// The Select tool's click and drag steps, and the drag state every tool shares.
void page_pointer_steps(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                        const PageResponse& response);

}  // namespace pdf::view
