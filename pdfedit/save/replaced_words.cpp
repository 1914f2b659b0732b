#include "pdfedit/save/replaced_words.hpp"

// [SECTION] Which glyphs go
// [SECTION] Text matrices stated
// [SECTION] Pages and forms prepared
// [SECTION] Writing into memory
// [SECTION] The filter over the edited pages
// [SECTION] remove_replaced_words

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <span>

#include <qpdf/Pl_QPDFTokenizer.hh>
#include <qpdf/Pl_String.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfedit/geometry/mark_geometry.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/mupdf/page_tree.hpp"
#include "pdfedit/save/content_words.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

namespace pdfedit::save {

namespace {

// Covers are compared in single precision; this keeps a glyph at their very edge inside.
constexpr float kEdge = 0.01f;
// Forms drawn inside forms, as deep as the filter itself follows them.
constexpr int kFormDepth = 16;

// [SECTION] Which glyphs go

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
  // Most glyphs of a page are far from every cover: their first corner tells.
  const fz_point first = fz_transform_point_xy(bbox.x0, 0, m);
  if (std::none_of(covers->rects.begin(), covers->rects.end(),
                   [&](const Rect& r) { return inside(r, first); }))
    return 0;
  const fz_point corners[4] = {first, fz_transform_point_xy(bbox.x1, 0, m),
                               fz_transform_point_xy(bbox.x0, 0.5f, m),
                               fz_transform_point_xy(bbox.x1, 0.5f, m)};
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
  if (std::none_of(marks.begin(), marks.end(),
                   [](const Mark& mark) { return std::holds_alternative<TextEdit>(mark.kind); }))
    return {};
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
constexpr std::string_view kStartingMatrix = "\n1 0 0 1 0 0 Tm\n";

// [SECTION] Text matrices stated

class StartingTextMatrix : public QPDFObjectHandle::TokenFilter {
 public:
  void handleToken(QPDFTokenizer::Token const& token) override {
    writeToken(token);
    if (token.getType() == QPDFTokenizer::tt_word && token.getValue() == "BT")
      write(std::string(kStartingMatrix));
  }
};

// qpdf's tokenizer knows inline images, so their data is never taken for operators; content
// without one is read by the quicker scanner of words.
std::optional<std::string> starting_text_matrices(const unsigned char* data, std::size_t size) {
  try {
    std::string out;
    std::size_t copied = 0;
    const std::span<const std::uint8_t> content(data, size);
    if (scan_content_words(content, [&](std::string_view word, std::size_t end) {
          if (word != "BT") return;
          out.append(reinterpret_cast<const char*>(data) + copied, end - copied);
          out += kStartingMatrix;
          copied = end;
        })) {
      out.append(reinterpret_cast<const char*>(data) + copied, size - copied);
      return out;
    }
    out.clear();
    StartingTextMatrix filter;
    Pl_String sink("content", nullptr, out);
    Pl_QPDFTokenizer tokenizer("content", &filter, &sink);
    tokenizer.write(data, size);
    tokenizer.finish();
    return out;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

fz_buffer* with_starting_text_matrices(fz_context* ctx, fz_buffer* content) {
  unsigned char* data = nullptr;
  const std::size_t size = fz_buffer_storage(ctx, content, &data);
  fz_buffer* prepared = nullptr;
  // Nothing of C++ may be alive when MuPDF throws.
  {
    const auto out = starting_text_matrices(data, size);
    if (out)
      prepared = fz_new_buffer_from_copied_data(
          ctx, reinterpret_cast<const unsigned char*>(out->data()), out->size());
  }
  if (!prepared) fz_throw(ctx, FZ_ERROR_GENERIC, "unreadable content stream");
  return prepared;
}

// [SECTION] Pages and forms prepared

// A form is shared by every page that draws it; BT sets the stated matrix anyway, so drawing it
// elsewhere is unchanged.
void prepare_forms(fz_context* ctx, pdf_document* doc, pdf_obj* resources, int depth,
                   std::set<int>& visited) {
  if (depth >= kFormDepth) return;
  pdf_obj* xobjects = pdf_dict_get(ctx, resources, PDF_NAME(XObject));
  const int count = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < count; ++i) {
    pdf_obj* form = pdf_dict_get_val(ctx, xobjects, i);
    if (!pdf_is_stream(ctx, form) ||
        !pdf_name_eq(ctx, pdf_dict_get(ctx, form, PDF_NAME(Subtype)), PDF_NAME(Form)) ||
        !visited.insert(pdf_to_num(ctx, form)).second)
      continue;
    fz_buffer* content = pdf_load_stream(ctx, form);
    fz_buffer* prepared = nullptr;
    fz_var(prepared);
    fz_try(ctx) {
      prepared = with_starting_text_matrices(ctx, content);
      pdf_update_stream(ctx, doc, form, prepared, 0);
    }
    fz_always(ctx) {
      fz_drop_buffer(ctx, prepared);
      fz_drop_buffer(ctx, content);
    }
    fz_catch(ctx) { fz_rethrow(ctx); }
    prepare_forms(ctx, doc, pdf_dict_get(ctx, form, PDF_NAME(Resources)), depth + 1, visited);
  }
}

// The page's content streams joined into one, as the filter writes it anyway.
void prepare_page(fz_context* ctx, pdf_document* doc, pdf_obj* page, std::set<int>& visited) {
  pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  fz_buffer* joined = fz_new_buffer(ctx, 0);
  fz_buffer* part = nullptr;
  fz_buffer* prepared = nullptr;
  pdf_obj* stream = nullptr;
  fz_var(part);
  fz_var(prepared);
  fz_var(stream);
  fz_try(ctx) {
    const bool many = pdf_is_array(ctx, contents);
    const int count = many ? pdf_array_len(ctx, contents) : 1;
    for (int i = 0; i < count; ++i) {
      pdf_obj* one = many ? pdf_array_get(ctx, contents, i) : contents;
      if (!pdf_is_stream(ctx, one)) continue;
      part = pdf_load_stream(ctx, one);
      fz_append_buffer(ctx, joined, part);
      fz_append_byte(ctx, joined, '\n');
      fz_drop_buffer(ctx, part);
      part = nullptr;
    }
    prepared = with_starting_text_matrices(ctx, joined);
    stream = pdf_add_stream(ctx, doc, prepared, nullptr, 0);
    pdf_dict_put(ctx, page, PDF_NAME(Contents), stream);
    prepare_forms(ctx, doc, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), 0, visited);
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, stream);
    fz_drop_buffer(ctx, prepared);
    fz_drop_buffer(ctx, part);
    fz_drop_buffer(ctx, joined);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// [SECTION] Writing into memory

// MuPDF's output into memory, with what an incremental write asks of it: it reads the output
// back to find the source there, then appends after it.
struct Output {
  base::Bytes bytes;
  std::size_t at = 0;
};

void write_output(fz_context* ctx, void* state, const void* data, std::size_t size) {
  auto& out = *static_cast<Output*>(state);
  const auto* from = static_cast<const std::uint8_t*>(data);
  bool grown = true;
  try {
    if (out.bytes.size() < out.at + size) out.bytes.resize(out.at + size);
  } catch (const std::bad_alloc&) {
    grown = false;
  }
  if (!grown) fz_throw(ctx, FZ_ERROR_MEMORY, "out of memory writing the document");
  std::copy(from, from + size, out.bytes.begin() + static_cast<std::ptrdiff_t>(out.at));
  out.at += size;
}

void seek_output(fz_context* ctx, void* state, std::int64_t offset, int whence) {
  auto& out = *static_cast<Output*>(state);
  const std::int64_t base = whence == SEEK_END   ? static_cast<std::int64_t>(out.bytes.size())
                            : whence == SEEK_CUR ? static_cast<std::int64_t>(out.at)
                                                 : 0;
  std::int64_t to = 0;
  if (__builtin_add_overflow(base, offset, &to) || to < 0 ||
      to > static_cast<std::int64_t>(out.bytes.size()))
    fz_throw(ctx, FZ_ERROR_GENERIC, "seek outside the written document");
  out.at = static_cast<std::size_t>(to);
}

std::int64_t tell_output(fz_context*, void* state) {
  return static_cast<std::int64_t>(static_cast<Output*>(state)->at);
}

void truncate_output(fz_context*, void* state) {
  auto& out = *static_cast<Output*>(state);
  out.bytes.resize(out.at);
}

// Read while nothing is written, so the bytes do not move under the stream.
fz_stream* output_as_stream(fz_context* ctx, void* state) {
  auto& out = *static_cast<Output*>(state);
  return fz_open_memory(ctx, out.bytes.data(), out.bytes.size());
}

// An incremental update holds only the pages changed, so the save's parse of the whole file
// is the only one.
void write_document(fz_context* ctx, pdf_document* doc, std::span<const std::uint8_t> source,
                    Output& written) {
  pdf_write_options options = pdf_default_write_options;
  // A repaired file's offsets are MuPDF's guesses: an update cannot chain onto them.
  if (pdf_can_be_saved_incrementally(ctx, doc)) {
    written.bytes.assign(source.begin(), source.end());
    options.do_incremental = 1;
  }
  fz_output* out = fz_new_output(ctx, 0, &written, write_output, nullptr, nullptr);
  out->seek = seek_output;
  out->tell = tell_output;
  out->truncate = truncate_output;
  out->as_stream = output_as_stream;
  fz_try(ctx) {
    pdf_write_document(ctx, doc, out, &options);
    fz_close_output(ctx, out);
  }
  fz_always(ctx) { fz_drop_output(ctx, out); }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

// [SECTION] The filter over the edited pages

// Puts `page` after the last page the tree holds. MuPDF's own insertion appends after page
// /Count - 1, which a root claiming more pages than it holds puts past the tree; such a tree
// gets the page beside its last one.
void append_page(fz_context* ctx, pdf_document* doc, pdf_obj* page) {
  const int found = mupdf::findable_page_count(ctx, doc);
  if (found == pdf_count_pages(ctx, doc)) return pdf_insert_page(ctx, doc, found, page);
  if (found == 0) fz_throw(ctx, FZ_ERROR_GENERIC, "no page to append after");
  pdf_obj* last = pdf_lookup_page_obj(ctx, doc, found - 1);
  pdf_obj* parent = pdf_dict_get(ctx, last, PDF_NAME(Parent));
  pdf_obj* kids = pdf_dict_get(ctx, parent, PDF_NAME(Kids));
  const int at = pdf_array_find(ctx, kids, last);
  if (at < 0) fz_throw(ctx, FZ_ERROR_GENERIC, "the last page is not among its parent's kids");
  pdf_array_insert(ctx, kids, page, at + 1);
  pdf_dict_put(ctx, page, PDF_NAME(Parent), parent);
  // The root now counts the pages found and this one; the nodes between keep their word, one
  // more, within what MuPDF reads as a count. A loop of parents is walked no further than a tree
  // may be deep.
  int depth = 0;
  for (pdf_obj* node = parent; node && depth <= kPageTreeDepth; ++depth) {
    pdf_obj* above = pdf_dict_get(ctx, node, PDF_NAME(Parent));
    const std::int64_t said = pdf_to_int64(ctx, pdf_dict_get(ctx, node, PDF_NAME(Count)));
    pdf_dict_put_int(ctx, node, PDF_NAME(Count),
                     above ? std::min<std::int64_t>(said + 1, INT_MAX) : found + 1);
    node = above;
  }
}

// A page of its own for one use of a shared page, added at the end of the page order: its
// inherited attributes its own, its annotations left with the page it copies. Its content
// streams become its own when the page is prepared.
pdf_obj* own_copy(fz_context* ctx, pdf_document* doc, pdf_obj* original) {
  pdf_obj* copy = pdf_copy_dict(ctx, original);
  pdf_obj* added = nullptr;
  fz_var(added);
  fz_try(ctx) {
    pdf_dict_del(ctx, copy, PDF_NAME(Annots));
    for (pdf_obj* key :
         {PDF_NAME(Resources), PDF_NAME(MediaBox), PDF_NAME(CropBox), PDF_NAME(Rotate)}) {
      if (pdf_obj* value = pdf_dict_get_inheritable(ctx, original, key))
        pdf_dict_put(ctx, copy, key, value);
    }
    added = pdf_add_object(ctx, doc, copy);
    append_page(ctx, doc, added);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, copy); }
  fz_catch(ctx) {
    pdf_drop_obj(ctx, added);
    fz_rethrow(ctx);
  }
  return added;
}

// The covers by page index in what the rewrite returns, and the pages added for uses of shared
// pages.
struct Filtered {
  std::map<std::uint64_t, Covers> covers;
  std::map<std::uint64_t, std::uint64_t> own_content;
};

// Throws as MuPDF does, so everything of C++ it fills is the caller's. Only the pages that
// lose words are prepared and filtered.
void filter_edited(fz_context* ctx, pdf_document* doc, std::map<std::uint64_t, EditedUse>& edited,
                   std::set<int>& forms, Filtered& out) {
  const auto count = static_cast<std::uint64_t>(mupdf::findable_page_count(ctx, doc));
  std::uint64_t next = count;
  for (auto& [key, use] : edited) {
    if (use.source >= count) continue;
    pdf_obj* original = pdf_lookup_page_obj(ctx, doc, static_cast<int>(use.source));
    if (!use.shared) {
      // Several edits on one use share one entry; the page is prepared once.
      auto [at, fresh] = out.covers.emplace(use.source, Covers{});
      if (fresh) prepare_page(ctx, doc, original, forms);
      at->second.rects.insert(at->second.rects.end(), use.covers.rects.begin(),
                              use.covers.rects.end());
      continue;
    }
    pdf_obj* copy = own_copy(ctx, doc, original);
    fz_try(ctx) { prepare_page(ctx, doc, copy, forms); }
    fz_always(ctx) { pdf_drop_obj(ctx, copy); }
    fz_catch(ctx) { fz_rethrow(ctx); }
    out.covers[next] = std::move(use.covers);
    out.own_content[key] = next++;
  }
  pdf_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    for (auto& [index, page_covers] : out.covers) {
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
  }
  fz_always(ctx) {
    if (page) fz_drop_page(ctx, &page->super);
  }
  fz_catch(ctx) { fz_rethrow(ctx); }
}

}  // namespace

// [SECTION] remove_replaced_words

WordsRemoved remove_replaced_words(const base::SharedBytes& source,
                                   const std::vector<PageEntry>& pages,
                                   const std::vector<Mark>& marks) {
  const WordsRemoved unchanged{source, {}};
  std::map<std::uint64_t, EditedUse> edited = edited_uses(pages, marks);
  if (edited.empty() || !source) return unchanged;
  auto context = mupdf::Context::create();
  if (!context) return unchanged;
  auto opened = mupdf::Document::open(*context, source);
  if (!opened) return unchanged;
  fz_context* ctx = context->get();
  pdf_document* doc = pdf_specifics(ctx, opened->get());
  // An encrypted file is refused by the save itself.
  if (!doc || doc->crypt) return unchanged;
  std::optional<std::vector<int>> read = mupdf::page_object_numbers(ctx, doc);
  if (!read) return unchanged;
  const std::vector<int>& numbers = *read;
  bool ok = true;
  // A page object the page tree lists twice is shared as a page used twice is.
  std::map<int, int> listed;
  for (int number : numbers)
    if (number > 0) ++listed[number];
  for (auto& [key, use] : edited) {
    if (use.source < numbers.size() && listed[numbers[use.source]] > 1) use.shared = true;
  }
  Filtered filtered;
  std::set<int> forms;  // form objects already prepared
  Output written;
  fz_try(ctx) {
    filter_edited(ctx, doc, edited, forms, filtered);
    if (!filtered.covers.empty()) write_document(ctx, doc, *source, written);
  }
  fz_catch(ctx) { ok = false; }
  if (!ok || filtered.covers.empty()) return unchanged;
  return {base::share(std::move(written.bytes)), std::move(filtered.own_content)};
}

}  // namespace pdfedit::save
