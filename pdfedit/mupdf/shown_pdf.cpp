#include "pdfedit/mupdf/shown_pdf.hpp"

#include <algorithm>
#include <cmath>
#include <set>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdfedit/mupdf/page_tree.hpp"

namespace pdfedit::mupdf {
namespace {

std::shared_ptr<Context> new_context() {
  auto created = Context::create();
  if (!created) return nullptr;
  return std::make_shared<Context>(std::move(created).value());
}

base::Result<ParsedPdf> parse(const base::SharedBytes& bytes, const char* failure,
                              std::shared_ptr<Context> context) {
  if (!context) context = new_context();
  if (!context) return base::fail(failure);
  auto opened = Document::open(*context, bytes);
  if (!opened) return base::fail(failure);
  fz_context* ctx = context->get();
  bool locked = true;
  fz_try(ctx) { locked = fz_needs_password(ctx, opened->get()) != 0; }
  fz_catch(ctx) { locked = true; }
  if (locked || !pdf_specifics(ctx, opened->get())) return base::fail(failure);
  return ParsedPdf{std::move(context), std::move(opened).value()};
}

// Readers take any multiple of 90 (and round others) into 0, 90, 180 or 270.
int normalise_rotation(int rotate) {
  rotate %= 360;
  if (rotate < 0) rotate += 360;
  return (rotate + 45) / 90 % 4 * 90;
}

ShownPage shown_page(float x0, float y0, float w, float h, int rotate) {
  ShownPage g;
  double dx0 = x0, dy0 = y0, dw = w, dh = h;
  switch (rotate) {
    case 90:
      g.transform = {0, 1, 1, 0, -dy0, -dx0};
      break;
    case 180:
      g.transform = {-1, 0, 0, 1, dx0 + dw, -dy0};
      break;
    case 270:
      g.transform = {0, -1, -1, 0, dy0 + dh, dx0 + dw};
      break;
    default:
      g.transform = {1, 0, 0, -1, -dx0, dy0 + dh};
      break;
  }
  bool sideways = rotate == 90 || rotate == 270;
  g.width = sideways ? h : w;
  g.height = sideways ? w : h;
  return g;
}

// Whether reading our own items must look at the page: a note, a pop-up or a link in /Annots,
// or a stream in /Contents that carries a text box's description (`described`, without its
// slash). Anything MuPDF cannot make out counts as a maybe.
bool may_hold_items(fz_context* ctx, pdf_obj* page, const char* described) {
  pdf_obj* annotations = pdf_dict_get(ctx, page, PDF_NAME(Annots));
  const int count = pdf_array_len(ctx, annotations);
  for (int i = 0; i < count; ++i) {
    pdf_obj* annotation = pdf_array_get(ctx, annotations, i);
    if (!pdf_is_dict(ctx, annotation)) return true;
    pdf_obj* subtype = pdf_dict_get(ctx, annotation, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Text)) || pdf_name_eq(ctx, subtype, PDF_NAME(Popup)) ||
        pdf_name_eq(ctx, subtype, PDF_NAME(Link)))
      return true;
  }
  pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  if (!pdf_is_array(ctx, contents)) return pdf_dict_gets(ctx, contents, described) != nullptr;
  for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
    if (pdf_dict_gets(ctx, pdf_array_get(ctx, contents, i), described)) return true;
  return false;
}

// The visible box of a page, turned by its /Rotate. MuPDF's errors jump out of it.
ShownPage look_of(fz_context* ctx, pdf_obj* page) {
  fz_rect media = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
  pdf_obj* crop_obj = pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox));
  fz_rect box =
      pdf_is_array(ctx, crop_obj) ? fz_intersect_rect(media, pdf_to_rect(ctx, crop_obj)) : media;
  int rotate =
      normalise_rotation(pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate))));
  float x0 = box.x0, y0 = box.y0;
  float w = std::max(0.0f, box.x1 - box.x0);
  float h = std::max(0.0f, box.y1 - box.y0);
  if (!std::isfinite(w) || !std::isfinite(h) || w <= 1.0f / 4096 || h <= 1.0f / 4096) {
    w = kA4Width;
    h = kA4Height;
    // MuPDF gives a missing or disjoint box as an inverted one, whose corner means nothing.
    if (box.x0 > box.x1 || box.y0 > box.y1 || !std::isfinite(x0) || !std::isfinite(y0)) {
      x0 = y0 = 0;
    }
  } else {
    w = std::max(w, 1.0f);
    h = std::max(h, 1.0f);
  }
  return shown_page(x0, y0, w, h, rotate);
}

// The look of every page; with a key, also which pages our own items may be on, when the tree
// is one qpdf reads the same way.
bool read_every_page(fz_context* ctx, pdf_document* pdf, const char* described, ShownPdf& shown) {
  std::optional<PageTree> tree = read_page_tree(ctx, pdf);
  if (!tree) return false;
  const PageTree& walk = *tree;
  std::vector<ShownPage> pages;
  std::optional<PageSurvey> survey;
  std::set<int> numbers;
  bool ok = true;
  fz_try(ctx) {
    pages.reserve(walk.pages.size());
    if (described && walk.plain) {
      survey.emplace().pages.reserve(walk.pages.size());
      for (pdf_obj* page : walk.pages) {
        const int number = pdf_to_num(ctx, page);
        if (!numbers.insert(number).second) {
          survey.reset();  // qpdf copies a page that appears twice
          break;
        }
        survey->pages.push_back(
            {number, pdf_to_gen(ctx, page), may_hold_items(ctx, page, described + 1)});
      }
    }
    for (pdf_obj* page : walk.pages) pages.push_back(look_of(ctx, page));
  }
  fz_catch(ctx) { ok = false; }
  if (!ok) return false;
  shown.page_count = pages.size();
  shown.pages = std::move(pages);
  shown.survey = std::move(survey);
  return true;
}

// Page 1's look, and whether anything on it may be one of our items; false when MuPDF cannot
// say, or the page count is more than the file could hold (a /Count that lies).
bool read_first_page(fz_context* ctx, pdf_document* pdf, const char* described,
                     std::size_t file_size, ShownPdf& shown) {
  int count = 0;
  ShownPage first;
  bool may_hold = true;
  bool ok = true;
  fz_try(ctx) {
    count = pdf_count_pages(ctx, pdf);
    if (count > 0) {
      pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, 0);
      first = look_of(ctx, page);
      may_hold =
          !described || pdf_was_repaired(ctx, pdf) || may_hold_items(ctx, page, described + 1);
    }
  }
  fz_catch(ctx) { ok = false; }
  // Every page is an object of a dozen bytes at the very least. The count is the file's own
  // word until the pages are walked, so past a bound the whole reading walks them first: a
  // small file claiming millions of pages must not be laid out as millions.
  constexpr std::size_t kSmallestPage = 12;
  constexpr int kMostPagesShownFirst = 100000;
  if (!ok || count <= 0 || count > kMostPagesShownFirst ||
      static_cast<std::size_t>(count) > file_size / kSmallestPage)
    return false;
  shown.page_count = static_cast<std::size_t>(count);
  shown.pages = {first};
  shown.first_page_alone = true;
  shown.first_may_hold_items = may_hold;
  return true;
}

}  // namespace

base::Result<ShownPdf> read_shown_pdf(const base::SharedBytes& bytes, const char* failure,
                                      ShownReading reading) {
  TRY_ASSIGN(ParsedPdf parsed, parse(bytes, failure, std::move(reading.context)));
  fz_context* ctx = parsed.context->get();
  pdf_document* pdf = pdf_specifics(ctx, parsed.document.get());
  ShownPdf shown{std::move(parsed)};
  if (reading.pages_read) {
    int count = -1;
    fz_try(ctx) { count = findable_page_count(ctx, pdf); }
    fz_catch(ctx) { count = -1; }
    if (count >= 0 && static_cast<std::size_t>(count) == *reading.pages_read) {
      shown.page_count = *reading.pages_read;
      shown.pages_stand = true;
      return shown;
    }
  }
  const char* described = reading.described_stream_key;
  if (reading.first_page_alone && read_first_page(ctx, pdf, described, bytes->size(), shown))
    return shown;
  if (!read_every_page(ctx, pdf, described, shown)) return base::fail(failure);
  return shown;
}

}  // namespace pdfedit::mupdf
