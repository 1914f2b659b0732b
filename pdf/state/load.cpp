#include "pdf/state/load.hpp"

#include <algorithm>

#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/mupdf/shown_pdf.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"
#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/structure/page_labels.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdf::state {
namespace {

constexpr const char* kNotReadable = "This is not a PDF, or it is damaged or password protected.";
constexpr std::uint64_t kFirstPageKey = 1;

// MuPDF's reading of a file the user opens: its pages, and which of them our own items may be
// on.
base::Result<pdfedit::mupdf::ShownPdf> read_shown(const base::SharedBytes& bytes,
                                                  bool first_page_alone) {
  pdfedit::mupdf::ShownReading reading;
  reading.first_page_alone = first_page_alone;
  reading.described_stream_key = pdfedit::textbox::description_key;
  return pdfedit::mupdf::read_shown_pdf(bytes, kNotReadable, std::move(reading));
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

// The own items taken off the pages and every page's size, from MuPDF's reading of every page
// of `given` (or its refusal) made by the caller. `first_page` is told of page 1 once it is
// known to look the same without the items.
base::Result<LaterReading> read_items_and_pages(base::SharedBytes given,
                                                base::Result<pdfedit::mupdf::ShownPdf> shown,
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
  std::optional<pdfedit::PageSurvey> survey;
  if (shown) {
    first.emplace(std::move(shown->parsed));
    first_pages = std::move(shown->pages);
    survey = std::move(shown->survey);
  }
  const bool first_known =
      survey && !survey->pages.empty() && !survey->pages.front().may_hold_items;
  if (first_page && first_known) first_page(given, kFirstPageKey, first_pages.front());
  // Bytes MuPDF cannot show (or shows without pages) are shown only if taking our items off
  // rewrites them, which qpdf then does from the file as it stands: its rebuilding of a lost
  // cross-reference table can take minutes, to end where MuPDF's own repair did.
  const auto read_items = [&] {
    const pdfedit::qpdf::NoMendingScope as_it_stands(!first || first_pages.empty());
    return pdfedit::read_editable_items(given, true, load_family, survey ? &*survey : nullptr,
                                        first ? &first->document : nullptr);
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
    pdfedit::mupdf::ShownReading again;
    if (first) again.context = first->context;
    first.reset();
    // An update to a plain tree rewrites pages only for their /Annots and /Contents, so the
    // geometry read from the file stands; any other change is read again.
    if (survey && is_update_of(*read.bytes, *given)) again.pages_read = first_pages.size();
    TRY_ASSIGN(pdfedit::mupdf::ShownPdf stripped,
               pdfedit::mupdf::read_shown_pdf(read.bytes, kNotReadable, std::move(again)));
    read.source_pages = stripped.pages_stand ? std::move(first_pages) : std::move(stripped.pages);
    first.emplace(std::move(stripped.parsed));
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

// The document of `given`, from MuPDF's reading of every page of it or its refusal.
base::Result<Document> document_read(const base::SharedBytes& given,
                                     base::Result<pdfedit::mupdf::ShownPdf> shown,
                                     std::optional<std::filesystem::path> path, std::string name,
                                     const FirstPageKnown& first_page) {
  TRY_ASSIGN(LaterReading read, read_items_and_pages(given, std::move(shown), first_page));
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
  auto shown = read_shown(given, false);
  return document_read(given, std::move(shown), std::move(path), std::move(name), first_page);
}

base::Result<ShownFirst> load_document_shown_first(base::SharedBytes given,
                                                   std::optional<std::filesystem::path> path,
                                                   std::string name,
                                                   const FirstPageKnown& first_page) {
  if (!given) given = base::share(base::Bytes{});
  auto shown = read_shown(given, true);
  if (!shown || !shown->first_page_alone) {
    // Only the whole reading can tell what MuPDF alone cannot, from the same reading or refusal.
    TRY_ASSIGN(Document whole, document_read(given, std::move(shown), std::move(path),
                                             std::move(name), first_page));
    return ShownFirst{std::move(whole), false};
  }
  const PageGeometry first = shown->pages.front();
  if (first_page && !shown->first_may_hold_items) first_page(given, kFirstPageKey, first);
  Document document;
  document.bytes = std::move(given);
  document.pdf.emplace(std::move(shown->parsed));
  // Until the other pages are read they are laid out as large as the first.
  document.source_pages.assign(shown->page_count, first);
  number_pages(document);
  document.saved = take_snapshot(document);
  document.path = std::move(path);
  document.name = std::move(name);
  return ShownFirst{std::move(document), true};
}

base::Result<LaterReading> read_later_items(const base::SharedBytes& shown) {
  return read_items_and_pages(shown, read_shown(shown, false), {});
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
  TRY_ASSIGN(pdfedit::mupdf::ShownPdf shown, pdfedit::mupdf::read_shown_pdf(bytes, failure));
  return DisplayParse{std::move(shown.parsed), std::move(shown.pages)};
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
