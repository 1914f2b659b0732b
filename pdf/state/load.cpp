#include "pdf/state/load.hpp"

#include <algorithm>
#include <cmath>
#include <set>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/mupdf/page_tree.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/structure/page_labels.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdf::state {
namespace {

constexpr const char* kNotReadable = "This is not a PDF, or it is damaged or password protected.";
constexpr std::uint64_t kFirstPageKey = 1;
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;

// A context of the document's own: the document may be handed to the window's thread while the
// thread that parsed it goes on with other documents.
std::shared_ptr<pdfedit::mupdf::Context> new_context() {
  auto created = pdfedit::mupdf::Context::create();
  if (!created) return nullptr;
  return std::make_shared<pdfedit::mupdf::Context>(std::move(created).value());
}

base::Result<ParsedPdf> parse(const base::SharedBytes& bytes, const char* failure,
                              std::shared_ptr<pdfedit::mupdf::Context> context = new_context()) {
  if (!context) return base::fail(failure);
  auto opened = pdfedit::mupdf::Document::open(*context, bytes);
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

PageGeometry geometry_of(float x0, float y0, float w, float h, int rotate) {
  PageGeometry g;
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
// or a stream in /Contents that carries a text box's description. Anything MuPDF cannot make
// out counts as a maybe.
bool may_hold_items(fz_context* ctx, pdf_obj* page) {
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
  const char* described = pdfedit::textbox::description_key + 1;  // without the slash
  pdf_obj* contents = pdf_dict_get(ctx, page, PDF_NAME(Contents));
  if (!pdf_is_array(ctx, contents)) return pdf_dict_gets(ctx, contents, described) != nullptr;
  for (int i = 0; i < pdf_array_len(ctx, contents); ++i)
    if (pdf_dict_gets(ctx, pdf_array_get(ctx, contents, i), described)) return true;
  return false;
}

// The visible box (media box cut by the crop box) of a page, turned by its /Rotate. MuPDF's
// errors jump out of it.
PageGeometry page_box(fz_context* ctx, pdf_obj* page) {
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
  return geometry_of(x0, y0, w, h, rotate);
}

// The visible box (media box cut by the crop box) and /Rotate of every page; with `survey`, also
// which pages our own items may be on, when the tree is one qpdf reads the same way.
base::Result<std::vector<PageGeometry>> read_source_pages(
    const ParsedPdf& parsed, const char* failure,
    std::optional<pdfedit::own_items::PageSurvey>* survey = nullptr) {
  fz_context* ctx = parsed.context->get();
  pdf_document* pdf = pdf_specifics(ctx, parsed.document.get());
  std::optional<pdfedit::mupdf::PageTree> tree = pdfedit::mupdf::read_page_tree(ctx, pdf);
  if (!tree) return base::fail(failure);
  const pdfedit::mupdf::PageTree& walk = *tree;
  std::vector<PageGeometry> pages;
  std::set<int> numbers;
  bool ok = true;
  fz_try(ctx) {
    pages.reserve(walk.pages.size());
    if (survey && walk.plain) {
      survey->emplace().pages.reserve(walk.pages.size());
      for (pdf_obj* page : walk.pages) {
        const int number = pdf_to_num(ctx, page);
        if (!numbers.insert(number).second) {
          survey->reset();  // qpdf copies a page that appears twice
          break;
        }
        (*survey)->pages.push_back({number, pdf_to_gen(ctx, page), may_hold_items(ctx, page)});
      }
    }
    for (pdf_obj* page : walk.pages) pages.push_back(page_box(ctx, page));
  }
  fz_catch(ctx) { ok = false; }
  if (!ok) return base::fail(failure);
  return pages;
}

// `updated` is `original` with more appended: an incremental update of it.
bool is_update_of(const base::ByteBuffer& updated, const base::ByteBuffer& original) {
  return updated.size() > original.size() &&
         std::equal(original.begin(), original.end(), updated.begin());
}

void add_loaded_mark(Document& document, std::uint64_t page_index, float x, float y,
                     pdfedit::MarkKind kind) {
  std::uint64_t last = document.pages.size() - 1;
  pdfedit::Mark mark{0, document.pages[std::min(page_index, last)].page_key, x, y, std::move(kind)};
  if (!pdfedit::has_finite_geometry(mark)) return;
  mark.id = ++document.last_mark_id;
  document.marks.push_back(std::move(mark));
}

}  // namespace

base::Result<Document> load_document(base::Bytes bytes, std::optional<std::filesystem::path> path,
                                     std::string name, const FirstPageKnown& first_page) {
  return load_document(base::share(std::move(bytes)), std::move(path), std::move(name), first_page);
}

namespace {

// The own items taken off the pages and every page's size, from MuPDF's parse of `given` (or
// its refusal) made by the caller. `first_page` is told of page 1 once it is known to look the
// same without the items.
base::Result<LaterReading> read_items_and_pages(base::SharedBytes given,
                                                base::Result<ParsedPdf> parsed,
                                                const FirstPageKnown& first_page) {
  // Families the boxes name are looked up among the installed fonts only when one is missing.
  std::optional<shell::SystemFontList> installed;
  const pdfedit::FamilyLoader load_family = [&installed](const std::string& family) {
    if (!installed) installed = shell::list_system_families();
    return shell::load_system_family(*installed, family).has_value();
  };
  // MuPDF reads the file first: its walk of the page tree tells the reading of our own items
  // which pages to look at, and a file without them is shown from this one parse.
  std::optional<ParsedPdf> first;
  std::vector<PageGeometry> first_pages;
  std::optional<pdfedit::own_items::PageSurvey> survey;
  if (parsed) {
    if (auto pages = read_source_pages(*parsed, kNotReadable, &survey)) {
      first.emplace(std::move(parsed).value());
      first_pages = std::move(pages).value();
    }
  }
  const bool first_known =
      survey && !survey->pages.empty() && !survey->pages.front().may_hold_items;
  if (first_page && first_known) first_page(given, kFirstPageKey, first_pages.front());
  // Bytes MuPDF cannot show (or shows without pages) are shown only if taking our items off
  // rewrites them, which qpdf then does from the file as it stands: its rebuilding of a lost
  // cross-reference table can take minutes, to end where MuPDF's own repair did.
  const auto read_items = [&] {
    const pdfedit::qpdf::NoMendingScope as_it_stands(!first || first_pages.empty());
    return pdfedit::read_editable_items(given, true, load_family, survey ? &*survey : nullptr);
  };
  pdfedit::EditableItems items = read_items();
  if (!first && !items.stripped) return base::fail(kNotReadable);  // MuPDF's answer stands

  LaterReading read;
  read.bytes = items.stripped ? *items.stripped : given;
  read.bytes_changed = items.stripped.has_value();
  read.first_page_stands = !read.bytes_changed || first_known;
  if (first && !items.stripped) {
    read.source_pages = std::move(first_pages);
  } else {
    std::shared_ptr<pdfedit::mupdf::Context> context = first ? first->context : new_context();
    first.reset();
    TRY_ASSIGN(ParsedPdf parsed, parse(read.bytes, kNotReadable, std::move(context)));
    // An update to a plain tree rewrites pages only for their /Annots and /Contents, so the
    // geometry read from the file stands; any other change is read again.
    if (survey && is_update_of(*read.bytes, *given) &&
        pdf_count_pages(parsed.context->get(),
                        pdf_specifics(parsed.context->get(), parsed.document.get())) ==
            static_cast<int>(first_pages.size())) {
      read.source_pages = std::move(first_pages);
    } else {
      TRY_ASSIGN(read.source_pages, read_source_pages(parsed, kNotReadable));
    }
    first.emplace(std::move(parsed));
  }
  if (read.source_pages.empty()) return base::fail("This PDF has no pages.");
  read.parsed.emplace(std::move(*first));
  read.items = std::move(items.items);
  read.links = std::move(items.links);
  read.page_labels =
      items.page_labels ? std::move(*items.page_labels) : pdfedit::read_page_labels(read.bytes);
  return read;
}

// Bytes that show the same pages, with their parse: what was read from the old bytes goes.
void take_new_bytes(Document& document, base::SharedBytes bytes, ParsedPdf parsed) {
  // The old parse reads the old buffer, so it goes first.
  document.pdf.reset();
  document.pdf.emplace(std::move(parsed));
  document.bytes = std::move(bytes);
  document.page_texts.clear();
  document.page_fields.clear();
  document.acro_fields.reset();
  document.failed_pages.clear();
  document.form_pdf.reset();
}

void number_pages(Document& document) {
  document.pages.clear();
  const std::uint64_t count = document.source_pages.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    document.pages.push_back(pdfedit::PageEntry{pdfedit::FilePage{i}, i + kFirstPageKey, 0});
  }
  document.next_page_key = count + kFirstPageKey;
}

// Page 1's size and turn, and whether anything on it may be one of our items; nothing when
// MuPDF cannot say, or the page count is more than the file could hold (a /Count that lies).
struct FirstPageLook {
  int count = 0;
  PageGeometry geometry;
  bool may_hold_items = true;
};
std::optional<FirstPageLook> look_at_first_page(const ParsedPdf& parsed, std::size_t file_size) {
  fz_context* ctx = parsed.context->get();
  pdf_document* pdf = pdf_specifics(ctx, parsed.document.get());
  FirstPageLook look;
  bool ok = true;
  fz_try(ctx) {
    look.count = pdf_count_pages(ctx, pdf);
    if (look.count > 0) {
      pdf_obj* page = pdf_lookup_page_obj(ctx, pdf, 0);
      look.geometry = page_box(ctx, page);
      look.may_hold_items = pdf_was_repaired(ctx, pdf) || may_hold_items(ctx, page);
    }
  }
  fz_catch(ctx) { ok = false; }
  // Every page is an object of a dozen bytes at the very least. The count is the file's own
  // word until the pages are walked, so past a bound the whole reading walks them first: a
  // small file claiming millions of pages must not be laid out as millions.
  constexpr std::size_t kSmallestPage = 12;
  constexpr int kMostPagesShownFirst = 100000;
  if (!ok || look.count <= 0 || look.count > kMostPagesShownFirst ||
      static_cast<std::size_t>(look.count) > file_size / kSmallestPage)
    return std::nullopt;
  return look;
}

// The document of `given`, from MuPDF's parse of it or its refusal.
base::Result<Document> document_read(const base::SharedBytes& given, base::Result<ParsedPdf> parsed,
                                     std::optional<std::filesystem::path> path, std::string name,
                                     const FirstPageKnown& first_page) {
  TRY_ASSIGN(LaterReading read, read_items_and_pages(given, std::move(parsed), first_page));
  Document document;
  document.bytes = std::move(read.bytes);
  document.pdf.emplace(std::move(*read.parsed));
  document.source_pages = std::move(read.source_pages);
  number_pages(document);
  add_editable_items(document, std::move(read.items), read.links);
  document.file_page_labels = std::move(read.page_labels);
  document.saved = take_snapshot(document);
  document.path = std::move(path);
  document.name = std::move(name);
  return document;
}

}  // namespace

base::Result<Document> load_document(base::SharedBytes given,
                                     std::optional<std::filesystem::path> path, std::string name,
                                     const FirstPageKnown& first_page) {
  if (!given) given = base::share(base::Bytes{});
  auto parsed = parse(given, kNotReadable);
  return document_read(given, std::move(parsed), std::move(path), std::move(name), first_page);
}

base::Result<ShownFirst> load_document_shown_first(base::SharedBytes given,
                                                   std::optional<std::filesystem::path> path,
                                                   std::string name,
                                                   const FirstPageKnown& first_page) {
  if (!given) given = base::share(base::Bytes{});
  std::optional<FirstPageLook> look;
  auto parsed = parse(given, kNotReadable);
  if (parsed) look = look_at_first_page(*parsed, given->size());
  if (!look) {
    // Only the whole reading can tell what MuPDF alone cannot, from the same parse or refusal.
    TRY_ASSIGN(Document whole, document_read(given, std::move(parsed), std::move(path),
                                             std::move(name), first_page));
    return ShownFirst{std::move(whole), false};
  }
  if (first_page && !look->may_hold_items) first_page(given, kFirstPageKey, look->geometry);
  Document document;
  document.bytes = std::move(given);
  document.pdf.emplace(std::move(parsed).value());
  // Until the other pages are read they are laid out as large as the first.
  document.source_pages.assign(static_cast<std::size_t>(look->count), look->geometry);
  number_pages(document);
  document.saved = take_snapshot(document);
  document.path = std::move(path);
  document.name = std::move(name);
  return ShownFirst{std::move(document), true};
}

base::Result<LaterReading> read_later_items(const base::SharedBytes& shown) {
  return read_items_and_pages(shown, parse(shown, kNotReadable), {});
}

bool take_later_reading(Document& document, LaterReading read) {
  bool pictures_stand = read.first_page_stands;
  if (read.bytes_changed) {
    take_new_bytes(document, std::move(read.bytes), std::move(*read.parsed));
  }
  const bool unchanged = !is_modified(document);
  document.source_pages = std::move(read.source_pages);
  if (document.pages.size() != document.source_pages.size()) {
    number_pages(document);
    pictures_stand = false;
  }
  add_editable_items(document, std::move(read.items), read.links);
  document.file_page_labels = std::move(read.page_labels);
  if (unchanged) document.saved = take_snapshot(document);
  document.items_reading.reset();
  return pictures_stand;
}

void add_editable_items(Document& document, std::vector<pdfedit::EditableItem> items,
                        const std::vector<pdfedit::EditableLink>& links) {
  std::uint64_t count = document.pages.size();
  ids_past_comment_names(document, items);
  for (pdfedit::EditableItem& item : items) {
    std::visit(
        [&](auto& kind) {
          add_loaded_mark(document, item.page_index, item.x, item.y, std::move(kind));
        },
        item.kind);
  }
  for (const pdfedit::EditableLink& link : links) {
    pdfedit::Link kind{link.width, link.height, link.url, std::nullopt, link.to_top};
    if (link.target_page_index) {
      kind.to_page = document.pages[std::min(*link.target_page_index, count - 1)].page_key;
    }
    add_loaded_mark(document, link.page_index, link.x, link.y, std::move(kind));
  }
}

base::Result<DisplayParse> parse_server_copy(const base::SharedBytes& bytes) {
  return parse_for_display(bytes, "Corvel sent back a file this app could not read.");
}

base::Status replace_document_bytes(Document& document, base::SharedBytes bytes,
                                    DisplayParse parsed) {
  if (parsed.pages.size() != document.source_pages.size()) {
    return base::fail("Corvel sent back a file with a different number of pages.");
  }
  if (!document.replaced_bytes) document.replaced_bytes = document.bytes;
  take_new_bytes(document, std::move(bytes), std::move(parsed.parsed));
  document.source_pages = std::move(parsed.pages);
  return {};
}

base::Status replace_document_bytes(Document& document, base::Bytes bytes) {
  base::SharedBytes shared = base::share(std::move(bytes));
  TRY_ASSIGN(DisplayParse parsed, parse_server_copy(shared));
  return replace_document_bytes(document, std::move(shared), std::move(parsed));
}

base::Result<DisplayParse> parse_for_display(const base::SharedBytes& bytes, const char* failure) {
  TRY_ASSIGN(ParsedPdf parsed, parse(bytes, failure));
  TRY_ASSIGN(std::vector<PageGeometry> pages, read_source_pages(parsed, failure));
  return DisplayParse{std::move(parsed), std::move(pages)};
}

PageGeometry turn_clockwise(const PageGeometry& g) {
  const auto& [a, b, c, d, e, f] = g.transform;
  PageGeometry turned;
  turned.transform = {-b, a, -d, c, g.height - f, e};
  turned.width = g.height;
  turned.height = g.width;
  return turned;
}

PageGeometry page_geometry(const Document& document, std::size_t position) {
  return entry_geometry(document, document.pages[position], document.view_turns);
}

PageGeometry entry_geometry(const Document& document, const pdfedit::PageEntry& entry,
                            int view_turns) {
  PageGeometry geometry;
  if (const auto* blank = std::get_if<pdfedit::Blank>(&entry.origin)) {
    geometry.transform = {1, 0, 0, -1, 0, blank->height};
    geometry.width = blank->width;
    geometry.height = blank->height;
  } else {
    std::uint64_t index = std::get<pdfedit::FilePage>(entry.origin).index;
    if (index < document.source_pages.size()) geometry = document.source_pages[index];
  }
  const int turns = (entry.quarter_turns + view_turns) % 4;
  for (int i = 0; i < turns; ++i) geometry = turn_clockwise(geometry);
  return geometry;
}

const std::vector<pdfedit::text::TextLine>& page_text(Document& document,
                                                      std::uint64_t page_index) {
  auto found = document.page_texts.find(page_index);
  if (found != document.page_texts.end()) return found->second;
  std::vector<pdfedit::text::TextLine> lines;
  if (document.pdf) {
    pdfedit::text::PageTextLayer layer =
        pdfedit::text::extract_page_text(document.pdf->document, page_index);
    lines = pdfedit::text::group_spans_into_lines(std::move(layer.spans));
  }
  return document.page_texts.emplace(page_index, std::move(lines)).first->second;
}

const std::optional<std::vector<std::string>>& page_label_texts(Document& document) {
  const std::vector<pdfedit::PageLabelRange>* ranges = nullptr;
  if (document.edits.page_labels) {
    ranges = &*document.edits.page_labels;
  } else {
    if (!document.file_page_labels) {
      // The open's worker reads them with the items; until then pages go by their numbers.
      static const std::optional<std::vector<std::string>> not_yet;
      if (document.items_reading) return not_yet;
      document.file_page_labels = pdfedit::read_page_labels(document.bytes);
    }
    ranges = &*document.file_page_labels;
  }
  // Labels follow positions, not pages: only the ranges and the page count can change them.
  std::optional<Document::PageLabelTexts>& kept = document.kept_page_labels;
  if (kept && kept->page_count == document.pages.size() && kept->ranges == *ranges)
    return kept->texts;
  kept.emplace(Document::PageLabelTexts{*ranges, document.pages.size(), std::nullopt});
  if (ranges->empty()) return kept->texts;
  std::vector<std::string>& labels = kept->texts.emplace();
  labels.reserve(document.pages.size());
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    labels.push_back(pdfedit::page_label_text(*ranges, i));
  }
  return kept->texts;
}

}  // namespace pdf::state
