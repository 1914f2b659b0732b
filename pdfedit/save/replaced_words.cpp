#include "pdfedit/save/replaced_words.hpp"

#include <map>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/qpdf/io.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::save {

namespace {

// Covers are compared in single precision; this keeps a glyph at their very edge inside.
constexpr float kEdge = 0.01f;

struct Covers {
  std::vector<Rect> rects;
};

bool inside(const Rect& r, fz_point p) {
  return p.x >= r.x - kEdge && p.x <= r.x + r.width + kEdge && p.y >= r.y - kEdge &&
         p.y <= r.y + r.height + kEdge;
}

// A glyph goes when its advance, from the baseline to half its height, lies inside one cover;
// a glyph of the line above or below, or one merely touching the cover, stays.
int covered_glyph(fz_context*, void* opaque, int*, int, fz_matrix trm, fz_matrix ctm,
                  fz_rect bbox) {
  const auto* covers = static_cast<const Covers*>(opaque);
  const fz_matrix m = fz_concat(trm, ctm);
  const fz_point corners[4] = {
      fz_transform_point_xy(bbox.x0, 0, m), fz_transform_point_xy(bbox.x1, 0, m),
      fz_transform_point_xy(bbox.x0, 0.5f, m), fz_transform_point_xy(bbox.x1, 0.5f, m)};
  for (const Rect& r : covers->rects) {
    bool all = true;
    for (const fz_point& p : corners) all = all && inside(r, p);
    if (all) return 1;
  }
  return 0;
}

// The covers of each use of a file page that carries a text edit.
struct EditedUse {
  std::uint64_t source = 0;  // page index in the source
  bool shared = false;       // the page is drawn more than once in the page order
  Covers covers;
};

std::map<std::uint64_t, EditedUse> edited_uses(const std::vector<PageEntry>& pages,
                                               const std::vector<Mark>& marks) {
  std::map<std::uint64_t, int> uses;
  std::map<std::uint64_t, std::uint64_t> source_of;  // page key to source index
  for (const PageEntry& entry : pages)
    if (const auto* file = std::get_if<FilePage>(&entry.origin)) {
      ++uses[file->index];
      source_of[entry.page_key] = file->index;
    }
  std::map<std::uint64_t, EditedUse> edited;
  for (const Mark& mark : marks) {
    const auto* edit = std::get_if<TextEdit>(&mark.kind);
    auto source = source_of.find(mark.page);
    if (!edit || source == source_of.end()) continue;
    EditedUse& use = edited[mark.page];
    use.source = source->second;
    use.shared = uses[source->second] > 1;
    use.covers.rects.push_back(geometry::text_edit_cover(mark, *edit));
  }
  return edited;
}

// MuPDF 1.21 carries the position of a text object whose every glyph it removed into the next
// text object, which then lands elsewhere on the page. Stating each object's starting text
// matrix (which BT sets anyway) makes the filter place what follows absolutely.
class StartingTextMatrix : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    writeToken(token);
    if (token.getType() == QPDFTokenizer::tt_word && token.getValue() == "BT")
      write("\n1 0 0 1 0 0 Tm\n");
  }
};

void add_starting_text_matrices(QPDFPageObjectHelper page) {
  page.addContentTokenFilter(std::make_shared<StartingTextMatrix>());
  page.forEachFormXObject(true, [](QPDFObjectHandle& form, QPDFObjectHandle&, std::string const&) {
    form.addTokenFilter(std::make_shared<StartingTextMatrix>());
  });
}

// MuPDF's filter writes the page's content streams in place; another page drawing the same
// streams would lose the words too.
void give_own_content_streams(QPDFObjectHandle page) {
  QPDFObjectHandle contents = page.getKey("/Contents");
  if (contents.isStream()) {
    page.replaceKey("/Contents", contents.copyStream());
  } else if (contents.isArray()) {
    std::vector<QPDFObjectHandle> streams;
    for (QPDFObjectHandle item : contents.aitems())
      if (item.isStream()) streams.push_back(item.copyStream());
    page.replaceKey("/Contents", QPDFObjectHandle::newArray(streams));
  }
}

// A page of its own for one use of a shared page: its content streams copied, its inherited
// attributes its own, its annotations left with the page it copies.
QPDFPageObjectHelper own_copy(QPDF& pdf, QPDFPageObjectHelper original) {
  QPDFObjectHandle copy = original.getObjectHandle().shallowCopy();
  copy.removeKey("/Annots");
  for (const char* key : {"/Resources", "/MediaBox", "/CropBox", "/Rotate"}) {
    QPDFObjectHandle value = original.getAttribute(key, false);
    if (!value.isNull()) copy.replaceKey(key, value);
  }
  give_own_content_streams(copy);
  QPDFPageObjectHelper page(pdf.makeIndirectObject(copy));
  QPDFPageDocumentHelper(pdf).addPage(page, false);
  return page;
}

// The source prepared for MuPDF's filter, with the covers by page index in what it returns.
struct Prepared {
  base::SharedBytes bytes;
  std::map<std::uint64_t, Covers> covers;
  std::map<std::uint64_t, std::uint64_t> own_content;
};

std::optional<Prepared> prepared(const base::SharedBytes& source,
                                 std::map<std::uint64_t, EditedUse>& edited) {
  auto parsed = qpdf::parse_pdf(source, "document");
  if (!parsed) return std::nullopt;
  try {
    // Written out, an encrypted file would lose its encryption; the save refuses it anyway.
    if ((*parsed)->isEncrypted()) return std::nullopt;
    QPDF& pdf = **parsed;
    const std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
    Prepared out;
    std::uint64_t next = pages.size();
    for (auto& [key, use] : edited) {
      if (use.source >= pages.size()) continue;
      if (!use.shared) {
        // Several edits on one use share one entry; the filter is added once.
        auto [at, fresh] = out.covers.emplace(use.source, Covers{});
        if (fresh) {
          give_own_content_streams(pages[use.source].getObjectHandle());
          add_starting_text_matrices(pages[use.source]);
        }
        at->second.rects.insert(at->second.rects.end(), use.covers.rects.begin(),
                                use.covers.rects.end());
        continue;
      }
      add_starting_text_matrices(own_copy(pdf, pages[use.source]));
      out.covers[next] = std::move(use.covers);
      out.own_content[key] = next++;
    }
    auto written = qpdf::write_pdf(pdf);
    if (!written) return std::nullopt;
    out.bytes = base::share(std::move(written).value());
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<base::Bytes> rewritten(fz_context* ctx, pdf_document* doc,
                                     std::map<std::uint64_t, Covers>& covers) {
  bool ok = true;
  fz_buffer* buffer = nullptr;
  fz_output* out = nullptr;
  pdf_page* page = nullptr;
  fz_var(buffer);
  fz_var(out);
  fz_var(page);
  fz_try(ctx) {
    const int count = pdf_count_pages(ctx, doc);
    for (auto& [index, page_covers] : covers) {
      if (index >= static_cast<std::uint64_t>(count)) continue;
      page = pdf_load_page(ctx, doc, static_cast<int>(index));
      pdf_filter_options options{};
      options.opaque = &page_covers;
      options.text_filter = covered_glyph;
      options.recurse = 0;         // patterns, soft masks and Type 3 glyphs are no words
      options.instance_forms = 1;  // a form drawn elsewhere too keeps its words there
      options.sanitize = 1;
      options.ascii = 1;
      pdf_filter_page_contents(ctx, doc, page, &options);
      fz_drop_page(ctx, &page->super);
      page = nullptr;
    }
    buffer = fz_new_buffer(ctx, 0);
    out = fz_new_output_with_buffer(ctx, buffer);
    pdf_write_options write = pdf_default_write_options;
    pdf_write_document(ctx, doc, out, &write);
    fz_close_output(ctx, out);
  }
  fz_always(ctx) {
    if (page) fz_drop_page(ctx, &page->super);
    fz_drop_output(ctx, out);
  }
  fz_catch(ctx) { ok = false; }
  std::optional<base::Bytes> bytes;
  if (ok) {
    unsigned char* data = nullptr;
    const std::size_t size = fz_buffer_storage(ctx, buffer, &data);
    bytes = base::Bytes(data, data + size);
  }
  fz_drop_buffer(ctx, buffer);
  return bytes;
}

}  // namespace

WordsRemoved remove_replaced_words(const base::SharedBytes& source,
                                   const std::vector<PageEntry>& pages,
                                   const std::vector<Mark>& marks) {
  const WordsRemoved unchanged{source, {}};
  std::map<std::uint64_t, EditedUse> edited = edited_uses(pages, marks);
  if (edited.empty() || !source) return unchanged;
  auto ready = prepared(source, edited);
  if (!ready || ready->covers.empty()) return unchanged;
  auto context = mupdf::Context::create();
  if (!context) return unchanged;
  auto opened = mupdf::Document::open(*context, ready->bytes);
  if (!opened) return unchanged;
  fz_context* ctx = context->get();
  pdf_document* doc = pdf_specifics(ctx, opened->get());
  // An encrypted file is refused by the save itself.
  if (!doc || doc->crypt) return unchanged;
  auto bytes = rewritten(ctx, doc, ready->covers);
  if (!bytes) return unchanged;
  return {base::share(std::move(*bytes)), std::move(ready->own_content)};
}

}  // namespace pdfedit::save
