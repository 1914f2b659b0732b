#pragma once

// What the document view keeps between frames: zoom, layout modes, the pages on screen and the
// gestures under way. It lives with the application's state so that every area can read it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/render/page_layout.hpp"

namespace pdf::state {

inline constexpr float default_zoom = 1.4f;  // shown as 100 %
// No page picture is larger than this on its longer side, whatever the zoom.
inline constexpr float largest_picture_side = 4096.0f;

// Device pixels per PDF point of the picture of a page `width` by `height` points shown at `zoom`
// on a screen of `pixels_per_unit`.
inline float picture_scale(float zoom, float pixels_per_unit, float width, float height) {
  return std::min(zoom * pixels_per_unit, largest_picture_side / std::max({width, height, 1.0f}));
}

// A zoom gesture's page and the point of it under the pointer, taken in the same frame.
struct PinchAnchor {
  std::size_t page = 0;
  render::Point fraction;  // of the page's rectangle
  render::Point pointer;   // on screen
  bool operator==(const PinchAnchor&) const = default;
};

// A page position of the page order to bring into view, optionally a rectangle on it.
struct ScrollRequest {
  std::size_t position = 0;
  std::optional<pdfedit::Rect> rect;  // in page space
  bool operator==(const ScrollRequest&) const = default;
};

// The page being read and how far down it the view's top edge was, so that a change of layout
// (two pages, cover page, zoom, turns) leaves the reader on the same page.
struct ReadingPlace {
  std::uint64_t page_key = 0;
  render::Rect rect;   // the page in the scroll area's content, in the frame it was read
  float fraction = 0;  // of the page's height above the view's top edge, 0 to 1
  bool operator==(const ReadingPlace&) const = default;
};

// What the document view keeps between frames besides the application's document.
struct DocumentView {
  float zoom = default_zoom;  // screen units per PDF point; writers keep it with clamp_zoom
  bool two_pages = false;
  bool cover_page = false;  // with two_pages: the first page alone, then pairs
  render::Size viewport_size;
  render::Rect viewport_rect;  // on screen: the part of the scroll area that shows pages
  render::Point view_origin;   // on screen: where the scroll area's offset is measured from
  std::optional<std::size_t> jump_back;
  std::optional<std::size_t> jump_forward;
  bool jump_from_history = false;
  std::vector<render::VisiblePage> visible_pages;  // on screen, in page order
  std::optional<PinchAnchor> pinch_anchor;
  std::optional<render::Point> pending_scroll_offset;
  render::Point pending_scroll_delta;  // gathered by Hand panning, applied next frame
  std::optional<std::string> page_box_text;
  render::Point scroll;      // the scroll area's offset in the last frame
  bool moving_back = false;  // the view's last move went up the pages: those are drawn ahead
  std::optional<ReadingPlace> reading_place;
  bool show_links = false;
  bool operator==(const DocumentView&) const = default;
};

}  // namespace pdf::state
