#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/unrepaired.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/large_bytes.hpp"
#include "base/stop.hpp"
#include "pdfedit/mupdf/page_tree.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::mupdf {

namespace {

constexpr const char* kUnreadable = "The file is damaged or is not a PDF.";
constexpr const char* kNoSuchPage = "That page is not in the document.";
constexpr const char* kRenderFailed = "The page could not be drawn.";

bool leaves_appearances_to_reader(fz_context* ctx, pdf_document* doc) {
  pdf_obj* form = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/AcroForm");
  return pdf_to_bool(ctx, pdf_dict_gets(ctx, form, "NeedAppearances")) != 0;
}

// Throws as MuPDF does. A text or choice widget without an appearance gets one made from its
// value and /DA when MuPDF loads the page; check boxes and radio buttons keep theirs, whose
// state names are all that says which state is on.
void drop_text_field_appearances(fz_context* ctx, pdf_document* doc, int index) {
  pdf_obj* annots = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, doc, index), PDF_NAME(Annots));
  const int count = pdf_array_len(ctx, annots);
  for (int i = 0; i < count; ++i) {
    pdf_obj* widget = pdf_array_get(ctx, annots, i);
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, widget, PDF_NAME(Subtype)), PDF_NAME(Widget))) continue;
    pdf_obj* type = pdf_dict_get_inheritable(ctx, widget, PDF_NAME(FT));
    if (pdf_name_eq(ctx, type, PDF_NAME(Tx)) || pdf_name_eq(ctx, type, PDF_NAME(Ch)))
      pdf_dict_del(ctx, widget, PDF_NAME(AP));
  }
}

// Throws as MuPDF does. The page's annotations in the order of its /Annots, as other readers
// paint them: MuPDF on its own paints every form field above every other annotation, which
// would hide a stamp or signature placed over a field. `scratch` is the caller's, so that a
// throw leaves nothing behind.
struct AnnotationOrder {
  std::vector<std::pair<int, pdf_annot*>> order;
  std::unordered_map<int, int> place;  // object number to its first place in /Annots
};

void run_annotations_in_order(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm,
                              AnnotationOrder& scratch) {
  auto& [order, place] = scratch;
  pdf_obj* annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
  for (pdf_annot* a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
    order.emplace_back(0, a);
  for (pdf_annot* a = pdf_first_widget(ctx, page); a; a = pdf_next_widget(ctx, a))
    order.emplace_back(0, a);
  if (order.empty()) return;
  const int count = pdf_array_len(ctx, annots);
  for (int i = 0; i < count; ++i) place.emplace(pdf_to_num(ctx, pdf_array_get(ctx, annots, i)), i);
  for (auto& [at, annot] : order) {
    pdf_obj* object = pdf_annot_obj(ctx, annot);
    const int number = pdf_to_num(ctx, object);
    const auto found = number > 0 ? place.find(number) : place.end();
    at = found != place.end() ? found->second : pdf_array_find(ctx, annots, object);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, annot] : order) pdf_run_annot(ctx, annot, dev, ctm, nullptr);
}

// The bytes in memory as MuPDF's stream, handed out a piece at a time and asking before each
// piece whether to stop: once asked, the stream ends there, and MuPDF's reading (its repair of
// a damaged file too) runs out of input at once. The bytes outlive the stream: the document
// that reads it holds them.
struct Pieces {
  const unsigned char* data = nullptr;
  std::int64_t size = 0;
};

constexpr std::int64_t kPiece = std::int64_t{1} << 16;

int next_piece(fz_context*, fz_stream* stream, size_t) {
  const auto* pieces = static_cast<const Pieces*>(stream->state);
  if (stream->pos >= pieces->size || base::stop_asked()) return EOF;
  const std::int64_t count = std::min(kPiece, pieces->size - stream->pos);
  stream->rp = const_cast<unsigned char*>(pieces->data) + stream->pos;
  stream->wp = stream->rp + count;
  stream->pos += count;
  return *stream->rp++;
}

void seek_piece(fz_context*, fz_stream* stream, int64_t offset, int whence) {
  const auto* pieces = static_cast<const Pieces*>(stream->state);
  const std::int64_t here = stream->pos - (stream->wp - stream->rp);
  const std::int64_t from = whence == SEEK_SET ? 0 : whence == SEEK_END ? pieces->size : here;
  // Held to the bytes before adding: MuPDF passes on offsets read from the file.
  stream->pos = offset > pieces->size - from ? pieces->size : offset < -from ? 0 : from + offset;
  stream->rp = stream->wp = nullptr;
}

void drop_pieces(fz_context* ctx, void* state) { fz_free(ctx, state); }

fz_stream* open_pieces(fz_context* ctx, const base::ByteBuffer& bytes) {
  auto* pieces = static_cast<Pieces*>(fz_malloc(ctx, sizeof(Pieces)));
  pieces->data = bytes.data();
  pieces->size = static_cast<std::int64_t>(bytes.size());
  fz_stream* stream = fz_new_stream(ctx, pieces, next_piece, drop_pieces);  // drops them on failure
  stream->seek = seek_piece;
  return stream;
}

// Throws as MuPDF does. Whether the tree's count of pages is what it holds: the root lists
// that many, each an object of the table, or, when it lists fewer (a tree of nodes), every page
// is found below it. The pages the root lists are not read: the table says they are stored.
bool holds_counted_pages(fz_context* ctx, pdf_document* doc, int count) {
  pdf_obj* kids = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages/Kids");
  const int listed = pdf_array_len(ctx, kids);
  if (listed != count) {
    for (int i = 0; i < count; ++i) pdf_lookup_page_obj(ctx, doc, i);  // throws for a lost one
    return true;
  }
  const int objects = pdf_xref_len(ctx, doc);
  for (int i = 0; i < listed; ++i) {
    pdf_obj* kid = pdf_array_get(ctx, kids, i);
    const int num = pdf_to_num(ctx, kid);
    if (!pdf_is_indirect(ctx, kid) || num <= 0 || num >= objects) return false;
    const pdf_xref_entry* entry = pdf_get_xref_entry(ctx, doc, num);
    if (!entry || (entry->type != 'n' && entry->type != 'o')) return false;
  }
  return true;
}

}  // namespace

base::Result<Document> Document::open(Context& context, base::SharedBytes bytes) {
  if (!bytes || bytes->empty()) return base::fail(kUnreadable);
  fz_context* ctx = context.get();
  fz_stream* stream = nullptr;
  fz_document* doc = nullptr;
  fz_var(stream);
  fz_var(doc);
  bool ok = true;
  fz_try(ctx) {
    stream = open_pieces(ctx, *bytes);
    doc = fz_open_document_with_stream(ctx, "application/pdf", stream);
    // Forces the page tree to be read now, so a broken file fails here and not on first use.
    fz_count_pages(ctx, doc);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) {
    fz_drop_document(ctx, doc);
    doc = nullptr;
    ok = false;
  }
  // A stopped stream looks like a file cut short, which MuPDF may still open in part.
  if (base::stop_asked()) {
    fz_drop_document(ctx, doc);
    return base::fail(base::kStopped);
  }
  if (!ok) return base::fail(kUnreadable);
  return Document(context, std::move(bytes), doc);
}

base::Result<int> unrepaired_page_count(Context& context, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return base::fail(kUnreadable);
  fz_context* ctx = context.get();
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  fz_var(stream);
  fz_var(doc);
  int count = -1;
  bool repaired = false;
  fz_try(ctx) {
    stream = fz_open_memory(ctx, bytes.data(), bytes.size());
    doc = pdf_open_document_with_stream(ctx, stream);
    count = pdf_count_pages(ctx, doc);
    if (!holds_counted_pages(ctx, doc, count)) count = -1;
    repaired = pdf_was_repaired(ctx, doc) != 0;
  }
  fz_always(ctx) {
    pdf_drop_document(ctx, doc);
    fz_drop_stream(ctx, stream);
  }
  fz_catch(ctx) { count = -1; }
  if (count < 0) return base::fail(kUnreadable);
  if (repaired) return base::fail("The file reads only once its cross-reference table is mended.");
  return count;
}

Document::Document(Context& context, base::SharedBytes bytes, fz_document* doc)
    : context_(&context), bytes_(std::move(bytes)), doc_(doc) {}

Document::Document(Document&& other) noexcept
    : context_(other.context_),
      bytes_(std::move(other.bytes_)),
      doc_(std::exchange(other.doc_, nullptr)),
      claimed_pages_(std::exchange(other.claimed_pages_, -1)),
      found_pages_(other.found_pages_) {}

Document& Document::operator=(Document&& other) noexcept {
  if (this != &other) {
    drop();
    context_ = other.context_;
    bytes_ = std::move(other.bytes_);
    doc_ = std::exchange(other.doc_, nullptr);
    claimed_pages_ = std::exchange(other.claimed_pages_, -1);
    found_pages_ = other.found_pages_;
  }
  return *this;
}

Document::~Document() { drop(); }

void Document::drop() {
  // The document goes before the bytes it reads from.
  if (doc_) fz_drop_document(context_->get(), doc_);
  doc_ = nullptr;
  bytes_.reset();
}

int Document::page_count() const {
  fz_context* ctx = context_->get();
  int claimed = 0;
  fz_var(claimed);
  fz_try(ctx) { claimed = fz_count_pages(ctx, doc_); }
  fz_catch(ctx) { claimed = 0; }
  if (claimed == claimed_pages_) return found_pages_;
  pdf_document* pdf = pdf_specifics(ctx, doc_);
  int found = claimed;
  fz_var(found);
  if (pdf && claimed > 0) {
    fz_try(ctx) { found = findable_page_count(ctx, pdf); }
    fz_catch(ctx) { found = 0; }
  }
  claimed_pages_ = claimed;
  found_pages_ = std::max(found, 0);
  return found_pages_;
}

base::Result<Bounds> Document::page_bounds(int index) const {
  if (index < 0 || index >= page_count()) return base::fail(kNoSuchPage);
  fz_context* ctx = context_->get();
  fz_page* page = nullptr;
  fz_var(page);
  fz_rect box{};
  fz_var(box);
  bool ok = true;
  fz_try(ctx) {
    page = fz_load_page(ctx, doc_, index);
    box = fz_bound_page(ctx, page);
  }
  fz_always(ctx) { fz_drop_page(ctx, page); }
  fz_catch(ctx) { ok = false; }
  if (!ok) return base::fail(kRenderFailed);
  return Bounds{box.x0, box.y0, box.x1, box.y1};
}

namespace {

PageFacts facts_of(fz_context* ctx, fz_page* page) {
  PageFacts facts;
  const fz_rect box = fz_bound_page(ctx, page);
  facts.box = {box.x0, box.y0, box.x1, box.y1};
  if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
    fz_rect unused;
    fz_matrix m = fz_identity;
    pdf_page_transform(ctx, pdf, &unused, &m);
    facts.user_to_page = {m.a, m.b, m.c, m.d, m.e, m.f};
    const int rotation = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, pdf->obj, PDF_NAME(Rotate)));
    facts.rotation = ((rotation % 360) + 360) % 360;
  }
  return facts;
}

// Runs the caller's layout outside MuPDF's error frames' reach: nothing thrown in C++ may cross
// them, so a throw counts as no picture.
std::optional<DrawTarget> lay_out(const PageLayout& layout, const PageFacts& facts) {
  try {
    return layout(facts);
  } catch (...) {
    return std::nullopt;
  }
}

fz_matrix matrix_of(const std::array<float, 6>& m) { return {m[0], m[1], m[2], m[3], m[4], m[5]}; }

// A render's scale and turn, and the pixel box of the whole page's image in that space.
struct RenderPlace {
  fz_matrix ctm;
  fz_irect box;
};

RenderPlace render_place(const PageFacts& facts, const RenderOptions& options) {
  const int turns = ((options.quarter_turns % 4) + 4) % 4;
  const fz_matrix ctm = fz_pre_rotate(fz_scale(options.scale, options.scale), 90.0f * turns);
  const fz_rect page{facts.box.min_x, facts.box.min_y, facts.box.max_x, facts.box.max_y};
  return {ctm, fz_round_rect(fz_transform_rect(page, ctm))};
}

}  // namespace

base::Result<Diagnostics> Document::draw_page(int index, const PageLayout& layout,
                                              bool field_values) const {
  if (index < 0 || index >= page_count()) return base::fail(kNoSuchPage);
  fz_context* ctx = context_->get();
  context_->reset_diagnostics();
  fz_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  fz_device* dev = nullptr;
  fz_var(page);
  fz_var(pix);
  fz_var(dev);
  std::optional<DrawTarget> target;
  AnnotationOrder annotations;
  bool ok = true;
  fz_try(ctx) {
    if (field_values) {
      pdf_document* pdf = pdf_document_from_fz_document(ctx, doc_);
      if (pdf && leaves_appearances_to_reader(ctx, pdf))
        drop_text_field_appearances(ctx, pdf, index);
    }
    page = fz_load_page(ctx, doc_, index);
    target = lay_out(layout, facts_of(ctx, page));
    if (!target) fz_throw(ctx, FZ_ERROR_GENERIC, "nothing to draw on");
    const PixelWindow& w = target->window;
    pix =
        fz_new_pixmap_with_bbox_and_data(ctx, fz_device_rgb(ctx), fz_irect{w.x0, w.y0, w.x1, w.y1},
                                         nullptr, target->alpha ? 1 : 0, target->pixels);
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    const fz_matrix ctm = matrix_of(target->page_to_pixels);
    if (pdf_page* pdf = pdf_page_from_fz_page(ctx, page)) {
      fz_run_page_contents(ctx, page, dev, ctm, nullptr);
      run_annotations_in_order(ctx, pdf, dev, ctm, annotations);
    } else {
      fz_run_page(ctx, page, dev, ctm, nullptr);
    }
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) { ok = false; }
  if (!ok) return base::fail(kRenderFailed);
  fz_flush_warnings(ctx);
  return context_->diagnostics();
}

base::Result<Rendering> Document::render_page(int index, const RenderOptions& options) const {
  if (index < 0 || index >= page_count()) return base::fail(kNoSuchPage);
  if (!(options.scale > 0.0f)) return base::fail(kRenderFailed);
  Rendering drawn;
  RgbaImage& image = drawn.image;
  const PageLayout layout = [&](const PageFacts& facts) -> std::optional<DrawTarget> {
    auto [ctm, box] = render_place(facts, options);
    if (options.clip) {
      const fz_irect window{box.x0 + options.clip->x0, box.y0 + options.clip->y0,
                            box.x0 + options.clip->x1, box.y0 + options.clip->y1};
      box = fz_intersect_irect(box, window);
    }
    const int w = box.x1 - box.x0;
    const int h = box.y1 - box.y0;
    if (w <= 0 || h <= 0) return std::nullopt;
    // Draw straight into the returned buffer: a second full-page copy per render doubles the
    // memory traffic and makes the allocator hand pages back and fault them in again.
    const unsigned a = options.background[3];
    const std::uint8_t fill[4] = {static_cast<std::uint8_t>(options.background[0] * a / 255),
                                  static_cast<std::uint8_t>(options.background[1] * a / 255),
                                  static_cast<std::uint8_t>(options.background[2] * a / 255),
                                  static_cast<std::uint8_t>(a)};
    const std::size_t size = static_cast<std::size_t>(w) * h * 4;
    if (image.pixels.empty()) base::reserve_large(image.pixels, size);
    if (fill[0] == fill[1] && fill[1] == fill[2] && fill[2] == fill[3]) {
      // White, black or clear, the common cases, in one pass.
      image.pixels.assign(size, fill[0]);
    } else {
      image.pixels.resize(size);
      for (std::size_t i = 0; i < size; i += 4) std::memcpy(&image.pixels[i], fill, 4);
    }
    image.width = w;
    image.height = h;
    return DrawTarget{{ctm.a, ctm.b, ctm.c, ctm.d, ctm.e, ctm.f},
                      {box.x0, box.y0, box.x1, box.y1},
                      image.pixels.data(),
                      true};
  };
  TRY_ASSIGN(drawn.diagnostics, draw_page(index, layout, options.draw_field_values));
  return drawn;
}

base::Result<ImageFrame> Document::image_frame(int index, const RenderOptions& options) const {
  if (index < 0 || index >= page_count()) return base::fail(kNoSuchPage);
  if (!(options.scale > 0.0f)) return base::fail(kRenderFailed);
  fz_context* ctx = context_->get();
  fz_page* page = nullptr;
  fz_var(page);
  ImageFrame frame;
  bool ok = true;
  fz_try(ctx) {
    page = fz_load_page(ctx, doc_, index);
    const PageFacts facts = facts_of(ctx, page);
    const auto [ctm, box] = render_place(facts, options);
    fz_matrix m = fz_concat(matrix_of(facts.user_to_page), ctm);
    m = fz_concat(m, fz_translate(static_cast<float>(-box.x0), static_cast<float>(-box.y0)));
    frame.page_to_image = {m.a, m.b, m.c, m.d, m.e, m.f};
    frame.width = box.x1 - box.x0;
    frame.height = box.y1 - box.y0;
  }
  fz_always(ctx) { fz_drop_page(ctx, page); }
  fz_catch(ctx) { ok = false; }
  if (!ok) return base::fail(kRenderFailed);
  return frame;
}

}  // namespace pdfedit::mupdf
