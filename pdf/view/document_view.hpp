#pragma once

// The document view: a scroll area of zoomed pages in rows, each a white sheet with its
// rendered picture (or a placeholder until it arrives), the floating page navigator, zooming
// that keeps the point under the pointer, and Hand panning. The frame never waits for a render.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/view/page_layout.hpp"
#include "pdf/view/render_queue.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::state {
struct App;
}

namespace pdf::view {

inline constexpr float default_zoom = 1.4f;  // shown as 100 %
// No page picture is larger than this on its longer side, whatever the zoom.
inline constexpr float largest_picture_side = 4096.0f;

// A zoom gesture's page and the point of it under the pointer, taken in the same frame.
struct PinchAnchor {
  std::size_t page = 0;
  Point fraction;  // of the page's rectangle
  Point pointer;   // on screen
  bool operator==(const PinchAnchor&) const = default;
};

// What the document view keeps between frames besides the application's document.
struct DocumentView {
  float zoom = default_zoom;  // screen units per PDF point; writers keep it with clamp_zoom
  bool two_pages = false;
  bool cover_page = false;  // with two_pages: the first page alone, then pairs
  Size viewport_size;
  Rect viewport_rect;  // on screen: the part of the scroll area that shows pages
  Point view_origin;   // on screen: where the scroll area's offset is measured from
  std::optional<std::size_t> jump_back;
  std::optional<std::size_t> jump_forward;
  bool jump_from_history = false;
  std::vector<VisiblePage> visible_pages;  // on screen, in page order
  std::optional<PinchAnchor> pinch_anchor;
  std::optional<Point> pending_scroll_offset;
  Point pending_scroll_delta;  // gathered by Hand panning, applied next frame
  std::optional<std::string> page_box_text;
  Point scroll;  // the scroll area's offset in the last frame
  bool operator==(const DocumentView&) const = default;
};

// Files the pictures the worker finished into the texture stores and failed pages into the
// document's failed pages. Runs at the start of every frame and after each request.
void collect_rendered_pages(state::App& app, shell::Shell& shell);

// Draws the document view filling the current window's remaining area. `hand_tool` is whether
// the current tool is the Hand, which pans with the primary button.
void document_view(state::App& app, DocumentView& view, shell::Shell& shell, bool hand_tool);

// "Fit width" (fit_page false) or "Fit page"; nothing without a document.
void fit_zoom(state::App& app, DocumentView& view, bool fit_page);

// Each page's size in points as shown, in page order.
std::vector<Size> displayed_page_sizes(const state::App& app);

}  // namespace pdf::view
