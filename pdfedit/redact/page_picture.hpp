#pragma once

// A page drawn as the picture that replaces it when it is redacted: its visible box, upright as
// it is displayed, at 2.5 pixels per point on white, with the boxes painted in.

#include <array>
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdfedit::redact {

// User space to the picture's points: y down, the page's rotation applied, the origin at the
// picture's top-left corner. x' = a x + c y + e, y' = b x + d y + f.
struct PageTransform {
  float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Point apply(Point p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
};

struct PagePicture {
  float width = 0;  // of the new page, in points
  float height = 0;
  PageTransform transform;
  int pixel_width = 0;
  int pixel_height = 0;
  // Pixels a point. The pixels cover whole ones, so the picture may reach up to one past the
  // page's right and bottom edges.
  float scale = 0;
  // Rows from the top, `components` bytes a pixel: red, green and blue, or one grey byte once
  // `keep_grey` has found the page has no colour.
  std::vector<std::uint8_t> rgb;
  int components = 3;
  std::vector<Rect> boxes;  // the boxes in picture points, y down, in the order given
};

inline constexpr float kPixelsPerPoint = 2.5f;
// A 14400-point square page at 2.5 would take 5 GB; larger pages are drawn smaller instead.
inline constexpr double kMaxPixels = 64.0 * 1000 * 1000;

// Fails with no words of its own when MuPDF cannot draw the page or the picture cannot be held,
// and with a sentence for the user when part of the page cannot be drawn (an image or form it
// does not find, content it stops reading) and the boxes do not cover the whole page. Errors
// MuPDF draws past (an unknown operator, a font drawn with a stand-in, an annotation whose face
// it cannot make) leave the picture as the window shows the page.
base::Result<PagePicture> draw_redacted_page(const mupdf::Document& pdf, int index,
                                             const std::vector<Rect>& rects, std::uint8_t fill);

// Whether drawing or reading the page would pass the budget: an image of more pixels than four
// pages scanned at 1200 dpi, or content behind a picture's codec (a few kilobytes of JBIG2
// decode to a gigabyte of bytes read as operators). Such a page is neither drawn nor read.
bool page_over_budget(const mupdf::Document& pdf, int index);

// A picture whose every pixel is grey keeps one byte a pixel: the same pixels in a third of the
// bytes to compress and store. A picture with any colour stays as it is.
void keep_grey(PagePicture& picture);

// The pixel range [first, end) a box edge pair covers at `scale`: grown by one pixel before
// it, taking in the pixel its far edge falls in, clipped to [0, size).
std::array<int, 2> covered_pixels(float from, float to, float scale, int size);

}  // namespace pdfedit::redact
