#pragma once

// A PDF opened by MuPDF from shared bytes, for the thread whose context opened it.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/model/rgba_image.hpp"
#include "pdfedit/mupdf/context.hpp"

extern "C" {
typedef struct fz_document fz_document;
}

namespace pdfedit::mupdf {

// A drawn page, colour premultiplied by alpha, and what MuPDF reported while drawing it: a page
// with warnings or errors may be drawn only in part.
struct Rendering {
  RgbaImage image;
  Diagnostics diagnostics;
  bool operator==(const Rendering&) const = default;
};

// Pixels x0 <= x < x1, y0 <= y < y1 of the whole page's image.
struct PixelWindow {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool operator==(const PixelWindow&) const = default;
};

struct RenderOptions {
  float scale = 1.0f;
  int quarter_turns = 0;  // clockwise, added to the page's own rotation
  std::uint8_t background[4] = {255, 255, 255, 255};
  // Only this part of the page's image is drawn, and the image is just that part (cut to the
  // page), so looking closely at one spot of a very large page costs a small picture.
  std::optional<PixelWindow> clip;
  // Draw the values of a form marked /NeedAppearances as other readers do, from each text or
  // choice field's value, instead of the appearances the file holds (often blank or stale).
  // Only this open document changes, for every later render of it; the file's bytes never do.
  bool draw_field_values = false;
};

// Where a render puts the page: `page_to_image` (a, b, c, d, e, f) maps the page's PDF user
// space (y up, before its /Rotate) to pixels of the whole image, x' = a·x + c·y + e,
// y' = b·x + d·y + f; the whole image is `width` by `height` pixels.
struct ImageFrame {
  std::array<double, 6> page_to_image{1, 0, 0, 1, 0, 0};
  int width = 0;
  int height = 0;
};

// What a drawing of a page is laid out from: the page's visible box with its own rotation
// applied, at scale 1 and y down (MuPDF's page space), the map from its user space into that
// space (x' = a·x + c·y + e, y' = b·x + d·y + f), and its /Rotate as written, taken into 0 to 359.
struct PageFacts {
  Bounds box;
  std::array<float, 6> user_to_page{1, 0, 0, 1, 0, 0};
  int rotation = 0;
};

// Where a page is drawn: `page_to_pixels` maps page space to the pixel grid, of which the
// caller's `pixels` hold the part `window`, rows from the top, already filled with the
// background: red, green and blue a pixel, then alpha with `alpha` (colour premultiplied).
struct DrawTarget {
  std::array<float, 6> page_to_pixels{1, 0, 0, 1, 0, 0};
  PixelWindow window;
  std::uint8_t* pixels = nullptr;
  bool alpha = false;
};

// Lays a page out from its facts, sizing the caller's pixels; nothing draws nothing. May throw.
using PageLayout = std::function<std::optional<DrawTarget>(const PageFacts&)>;

class Document {
 public:
  // Keeps `bytes` alive for as long as the document lives; MuPDF reads them lazily.
  static base::Result<Document> open(Context& context, base::SharedBytes bytes);

  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  ~Document();

  fz_document* get() const { return doc_; }
  Context& context() const { return *context_; }

  int page_count() const;
  // The page's visible box at scale 1 with its own rotation applied, in pixels-to-be.
  base::Result<Bounds> page_bounds(int index) const;
  base::Result<Rendering> render_page(int index, const RenderOptions& options) const;
  // The one drawer of pages: the page's contents, then its annotations and form fields in the
  // order of its /Annots, as other readers paint them (MuPDF on its own paints every form field
  // over every other annotation), into what `layout` gives. Tells what MuPDF reported while
  // drawing; fails when the page cannot be loaded or drawn, or `layout` gives nothing or throws.
  // `field_values` is `RenderOptions::draw_field_values`.
  base::Result<Diagnostics> draw_page(int index, const PageLayout& layout,
                                      bool field_values = false) const;
  // The frame of the image that `render_page` draws with these options (the clip aside).
  base::Result<ImageFrame> image_frame(int index, const RenderOptions& options) const;

 private:
  Document(Context& context, base::SharedBytes bytes, fz_document* doc);
  void drop();

  Context* context_ = nullptr;
  base::SharedBytes bytes_;
  fz_document* doc_ = nullptr;
  // The pages found for the count the tree last claimed: finding them walks the tree.
  mutable int claimed_pages_ = -1;
  mutable int found_pages_ = 0;
};

}  // namespace pdfedit::mupdf
