#include "pdfedit/redact/page_picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "pdfedit/model/shown_page.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::redact {

namespace {

// NaN counts as 0 and what does not fit an int as the nearest end.
long long floor_to_integer(double value) {
  if (std::isnan(value)) return 0;
  const double limit = 1e15;
  return static_cast<long long>(std::floor(std::clamp(value, -limit, limit)));
}

int pixels_across(float points, float scale) {
  return std::max(1, static_cast<int>(std::ceil(static_cast<double>(points) * scale - 0.001)));
}

// The page's size and transformation, read before drawing it. A page whose visible box is empty
// still gets a sheet to draw on.
struct Sheet {
  float width = 0;
  float height = 0;
  PageTransform transform;
  Point origin;  // the top-left corner of the shown page
};

Sheet sheet_of(const mupdf::PageFacts& page) {
  Sheet sheet;
  const Bounds& box = page.box;
  const float w = box.max_x - box.min_x;
  const float h = box.max_y - box.min_y;
  if (!(std::fabs(w) > 1.0f / 4096) || !(std::fabs(h) > 1.0f / 4096)) {
    const bool turned = page.rotation == 90 || page.rotation == 270;
    sheet.width = turned ? kA4Height : kA4Width;
    sheet.height = turned ? kA4Width : kA4Height;
  } else {
    sheet.width = std::max(w, 1.0f);
    sheet.height = std::max(h, 1.0f);
  }
  sheet.origin = {box.min_x, box.min_y};
  const auto& [a, b, c, d, e, f] = page.user_to_page;
  sheet.transform = {a, b, c, d, e - box.min_x, f - box.min_y};
  return sheet;
}

// The largest scale up to 2.5 at which the picture stays within the pixel bound.
float scale_for(float width, float height) {
  float scale = kPixelsPerPoint;
  const double area = static_cast<double>(width) * height;
  if (area * scale * scale > kMaxPixels) scale = static_cast<float>(std::sqrt(kMaxPixels / area));
  while (scale > 0 &&
         static_cast<double>(pixels_across(width, scale)) * pixels_across(height, scale) >
             kMaxPixels)
    scale *= 0.999f;
  return scale;
}

Rect picture_box(const PageTransform& t, const Rect& r) {
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (Point corner : {Point{r.x, r.y}, Point{r.x + r.width, r.y}, Point{r.x, r.y + r.height},
                       Point{r.x + r.width, r.y + r.height}}) {
    const Point p = t.apply(corner);
    if (std::isnan(p.x) || std::isnan(p.y)) continue;
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  if (x0 > x1 || y0 > y1) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// What MuPDF says when part of a page is left out of its picture: an image or form that is not
// there, content it stops reading. Other errors (an unknown operator skipped, a font drawn with
// a stand-in, an annotation whose face it cannot make) leave the page as MuPDF shows it.
constexpr const char* kLostPart[] = {
    "cannot find XObject resource",
    "cannot find Shading resource",
    "ignoring rest of page",
    "cannot load content stream part",
    "syntax error in xobject",
    // MuPDF's own words when it is refused memory midway and leaves out the rest.
    "bytes) failed",
};

// Listens to what MuPDF says while one page is drawn, beside the context's own count.
class LostParts {
 public:
  explicit LostParts(fz_context* ctx) : ctx_(ctx) {
    error_ = fz_error_callback(ctx, &error_user_);
    warning_ = fz_warning_callback(ctx, &warning_user_);
    fz_set_error_callback(ctx, &LostParts::on_error, this);
    fz_set_warning_callback(ctx, &LostParts::on_warning, this);
  }
  ~LostParts() {
    fz_flush_warnings(ctx_);
    fz_set_error_callback(ctx_, error_, error_user_);
    fz_set_warning_callback(ctx_, warning_, warning_user_);
  }
  LostParts(const LostParts&) = delete;
  LostParts& operator=(const LostParts&) = delete;

  bool lost() {
    fz_flush_warnings(ctx_);
    return lost_;
  }

 private:
  void note(const char* message) {
    if (!message) return;
    const std::string_view text(message);
    for (const char* part : kLostPart)
      if (text.find(part) != std::string_view::npos) lost_ = true;
  }
  static void on_error(void* user, const char* message) {
    auto* self = static_cast<LostParts*>(user);
    self->note(message);
    if (self->error_) self->error_(self->error_user_, message);
  }
  static void on_warning(void* user, const char* message) {
    auto* self = static_cast<LostParts*>(user);
    self->note(message);
    if (self->warning_) self->warning_(self->warning_user_, message);
  }

  fz_context* ctx_;
  fz_error_cb* error_ = nullptr;
  void* error_user_ = nullptr;
  fz_warning_cb* warning_ = nullptr;
  void* warning_user_ = nullptr;
  bool lost_ = false;
};

// Whether the boxes leave no pixel of the picture showing.
bool covered_whole(const std::vector<Rect>& boxes, float width, float height) {
  return std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) {
    return b.x <= 0 && b.y <= 0 && b.x + b.width >= width && b.y + b.height >= height;
  });
}

// The most pixels one image of the page may have for the page to be drawn: four times a page
// scanned at 1200 dpi. A few kilobytes of deflated data can claim far more, and drawing it would
// take minutes and gigabytes.
constexpr double kMostImagePixels = 4.0 * 10200 * 13200;
constexpr int kImageDepth = 8;

// A picture's codec decodes pixels, never operators: content behind one is a picture's bytes
// read as drawing instructions, and a few kilobytes of JBIG2 decode to a gigabyte.
bool decodes_pictures(fz_context* ctx, pdf_obj* stream) {
  pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
  const int count = pdf_is_array(ctx, filter) ? pdf_array_len(ctx, filter) : 1;
  for (int i = 0; i < count; ++i) {
    pdf_obj* each = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, i) : filter;
    for (pdf_obj* codec : {PDF_NAME(JBIG2Decode), PDF_NAME(DCTDecode), PDF_NAME(JPXDecode),
                           PDF_NAME(CCITTFaxDecode)})
      if (pdf_name_eq(ctx, each, codec)) return true;
  }
  return false;
}

bool over_budget(fz_context* ctx, pdf_obj* resources, int depth, std::set<int>& seen) {
  if (depth > kImageDepth) return false;
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  const int count = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < count; ++i) {
    pdf_obj* each = pdf_dict_get_val(ctx, xobjects, i);
    if (pdf_is_indirect(ctx, each) && !seen.insert(pdf_to_num(ctx, each)).second) continue;
    pdf_obj* subtype = pdf_dict_get(ctx, each, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
      const double pixels = static_cast<double>(pdf_dict_get_int(ctx, each, PDF_NAME(Width))) *
                            pdf_dict_get_int(ctx, each, PDF_NAME(Height));
      if (pixels > kMostImagePixels) return true;
    } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
      if (decodes_pictures(ctx, each) ||
          over_budget(ctx, pdf_dict_get(ctx, each, PDF_NAME(Resources)), depth + 1, seen))
        return true;
    }
  }
  return false;
}

std::string cannot_draw(int index, const std::string& why) {
  return "Page " + std::to_string(index + 1) + " cannot be redacted: " + why +
         ". Redact it whole with Redact pages.";
}

}  // namespace

bool page_over_budget(const mupdf::Document& pdf, int index) {
  fz_context* ctx = pdf.context().get();
  pdf_document* doc = pdf_specifics(ctx, pdf.get());
  if (!doc) return false;
  bool found = false;
  std::set<int> seen;
  fz_try(ctx) {
    pdf_obj* page = pdf_lookup_page_obj(ctx, doc, index);
    pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
    const int parts = pdf_is_array(ctx, contents) ? pdf_array_len(ctx, contents) : 1;
    for (int i = 0; i < parts && !found; ++i)
      found = decodes_pictures(
          ctx, pdf_is_array(ctx, contents) ? pdf_array_get(ctx, contents, i) : contents);
    found = found ||
            over_budget(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), 0, seen);
  }
  fz_catch(ctx) {}
  return found;
}

std::array<int, 2> covered_pixels(float from, float to, float scale, int size) {
  const long long first = floor_to_integer(static_cast<double>(from) * scale) - 1;
  const long long end = floor_to_integer(static_cast<double>(to) * scale) + 1;
  // A box wholly beside the picture covers nothing of it.
  return {static_cast<int>(std::clamp<long long>(first, 0, size)),
          static_cast<int>(std::clamp<long long>(end, 0, size))};
}

void keep_grey(PagePicture& picture) {
  if (picture.components != 3) return;
  std::vector<std::uint8_t>& px = picture.rgb;
  const std::size_t pixels = px.size() / 3;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = px.data() + 3 * i;
    if (p[0] != p[1] || p[1] != p[2]) return;
  }
  for (std::size_t i = 0; i < pixels; ++i) px[i] = px[3 * i];
  px.resize(pixels);
  picture.components = 1;
}

base::Result<PagePicture> draw_redacted_page(const mupdf::Document& pdf, int index,
                                             const std::vector<Rect>& rects, std::uint8_t fill) {
  const bool too_large = page_over_budget(pdf, index);
  PagePicture picture;
  float scale = 0;
  bool whole = false;
  const mupdf::PageLayout layout = [&](const mupdf::PageFacts& page) {
    std::optional<mupdf::DrawTarget> target;
    const Sheet sheet = sheet_of(page);
    picture.width = sheet.width;
    picture.height = sheet.height;
    picture.transform = sheet.transform;
    scale = scale_for(sheet.width, sheet.height);
    if (!(scale > 0)) return target;  // too large
    picture.scale = scale;
    picture.pixel_width = pixels_across(sheet.width, scale);
    picture.pixel_height = pixels_across(sheet.height, scale);
    try {
      picture.rgb.assign(static_cast<std::size_t>(picture.pixel_width) * picture.pixel_height * 3,
                         255);
    } catch (const std::bad_alloc&) {
      return target;
    }
    for (const Rect& rect : rects) picture.boxes.push_back(picture_box(picture.transform, rect));
    // Nothing of a page its boxes cover whole shows: it is not drawn at all.
    if (covered_whole(picture.boxes, picture.width, picture.height)) {
      whole = true;
      return target;
    }
    if (too_large) return target;
    // Drawn straight into the RGB buffer: no alpha channel and no second copy of the page.
    // Running the page applies its own turn and flip already; the boxes, given in user space,
    // take the whole transform below.
    target.emplace();
    target->page_to_pixels = {scale, 0, 0, scale, -sheet.origin.x * scale, -sheet.origin.y * scale};
    target->window = {0, 0, picture.pixel_width, picture.pixel_height};
    target->pixels = picture.rgb.data();
    return target;
  };
  LostParts listening(pdf.context().get());
  auto drawn = pdf.draw_page(index, layout);
  if (!whole) {
    if (too_large) return base::fail(cannot_draw(index, "a picture on it is too large to draw"));
    const bool lost = listening.lost();
    if ((!drawn || lost) && pdf.context().memory_refused())
      return base::fail(cannot_draw(index, "drawing it takes more memory than a page may"));
    if (!drawn) return base::fail("");
    if (lost) return base::fail(cannot_draw(index, "part of it cannot be drawn"));
  } else if (picture.rgb.empty()) {
    return base::fail("");
  }
  for (const Rect& box : picture.boxes) {
    const auto rows = covered_pixels(box.y, box.y + box.height, scale, picture.pixel_height);
    const auto cols = covered_pixels(box.x, box.x + box.width, scale, picture.pixel_width);
    if (cols[0] >= cols[1]) continue;
    for (int row = rows[0]; row < rows[1]; ++row) {
      std::uint8_t* start =
          picture.rgb.data() + (static_cast<std::size_t>(row) * picture.pixel_width + cols[0]) * 3;
      std::memset(start, fill, static_cast<std::size_t>(cols[1] - cols[0]) * 3);
    }
  }
  return picture;
}

}  // namespace pdfedit::redact
