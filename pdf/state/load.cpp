/*
 * Turns PDF bytes into an editable Document, in one go or first page first. First page first, the
 * document starts with placeholder page sizes and no marks; read_later_items reads the rest and
 * take_later_reading merges it in. Bytes can also be swapped under an open document, which drops
 * what was read from the old ones but leaves pages and marks. Page geometry, text and labels are
 * worked out on request, the last two cached in the Document.
 */
#include "pdf/state/load.hpp"

#include <algorithm>

#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/model/finite.hpp"
#include "pdfedit/opening/open_file.hpp"
#include "pdfedit/structure/page_labels.hpp"

namespace pdf::state {
namespace {

// File pages get keys from 1 up, so the first page's key is known before a Document exists and the
// early callback can pass it.
constexpr std::uint64_t kFirstPageKey = 1;

// Families the boxes name are looked up among the installed fonts only when one is missing.
pdfedit::FamilyLoader installed_family_loader() {
  // Held by a shared pointer so that copies of the returned function share one list, built on the
  // first call.
  auto installed = std::make_shared<std::optional<shell::SystemFontList>>();
  return [installed](const std::string& family) {
    if (!*installed) *installed = shell::list_system_families();
    return shell::load_system_family(**installed, family).has_value();
  };
}

// The returned function keeps a reference to `first_page`, which must therefore outlive it. An
// empty callback stays empty.
pdfedit::FirstPageKnown with_first_key(const FirstPageKnown& first_page) {
  if (!first_page) return {};
  return [&first_page](const base::SharedBytes& bytes, const PageGeometry& geometry) {
    first_page(bytes, kFirstPageKey, geometry);
  };
}

void add_loaded_mark(Document& document, std::uint64_t page_index, float x, float y,
                     pdfedit::MarkKind kind) {
  // Needs at least one page. An index past the end falls on the last page: 9 in a document of 4
  // pages becomes 3.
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

// Bytes that show the same pages, with their parse: what was read from the old bytes goes.
void take_new_bytes(Document& document, base::SharedBytes bytes, ParsedPdf parsed) {
  // The old parse reads the old buffer, so it goes first.
  document.pdf.reset();
  document.pdf.emplace(std::move(parsed));
  document.bytes = std::move(bytes);
  // Marks, page order and keys stay. The source page sizes are left to the caller, which has them
  // from the new reading.
  document.page_texts.clear();
  document.page_fields.clear();
  document.acro_fields.reset();
  document.failed_pages.clear();
  document.form_pdf.reset();
}

// File page i gets key i + 1: three pages get 1, 2 and 3, and `next_page_key` becomes 4.
void number_pages(Document& document) {
  document.pages.clear();
  const std::uint64_t count = document.source_pages.size();
  for (std::uint64_t i = 0; i < count; ++i) {
    document.pages.push_back(pdfedit::PageEntry{pdfedit::FilePage{i}, i + kFirstPageKey, 0});
  }
  document.next_page_key = count + kFirstPageKey;
}

// The document of the whole reading of a file.
Document document_read(LaterReading read, std::optional<std::filesystem::path> path,
                       std::string name) {
  Document document;
  document.bytes = std::move(read.bytes);
  document.pdf.emplace(std::move(*read.parsed));
  document.source_pages = std::move(read.source_pages);
  number_pages(document);
  add_editable_items(document, std::move(read.items), read.links);
  document.file_page_labels = std::move(read.page_labels);
  // Taken once the file's own marks are in, so that they do not count as changes.
  document.saved = take_snapshot(document);
  document.path = std::move(path);
  document.name = std::move(name);
  return document;
}

}  // namespace

base::Result<Document> load_document(base::SharedBytes given,
                                     std::optional<std::filesystem::path> path, std::string name,
                                     const FirstPageKnown& first_page) {
  TRY_ASSIGN(LaterReading read, pdfedit::read_file_for_editing(given, installed_family_loader(),
                                                               with_first_key(first_page)));
  return document_read(std::move(read), std::move(path), std::move(name));
}

base::Result<ShownFirst> load_document_shown_first(base::SharedBytes given,
                                                   std::optional<std::filesystem::path> path,
                                                   std::string name,
                                                   const FirstPageKnown& first_page) {
  if (!given) given = base::share(base::Bytes{});
  TRY_ASSIGN(auto read, pdfedit::read_first_page_of_file(given, installed_family_loader(),
                                                         with_first_key(first_page)));
  // The reader may return the whole file at once; false then tells the caller that no later
  // reading is due.
  if (auto* whole = std::get_if<LaterReading>(&read))
    return ShownFirst{document_read(std::move(*whole), std::move(path), std::move(name)), false};
  auto& shown = std::get<pdfedit::FirstPageReading>(read);
  Document document;
  document.bytes = std::move(given);
  document.pdf.emplace(std::move(shown.parsed));
  // Until the other pages are read they are laid out as large as the first.
  document.source_pages.assign(shown.page_count, shown.first_page);
  number_pages(document);
  // This baseline has no file marks yet; take_later_reading takes a new one if nothing was changed
  // meanwhile.
  document.saved = take_snapshot(document);
  document.path = std::move(path);
  document.name = std::move(name);
  return ShownFirst{std::move(document), true};
}

base::Result<LaterReading> read_later_items(const base::SharedBytes& shown) {
  return pdfedit::read_file_for_editing(shown, installed_family_loader());
}

bool take_later_reading(Document& document, LaterReading read) {
  bool pictures_stand = read.first_page_stands;
  if (read.bytes_changed) {
    take_new_bytes(document, std::move(read.bytes), std::move(*read.parsed));
  }
  // Asked before the items go in, because they would make the document look modified.
  const bool unchanged = !is_modified(document);
  document.source_pages = std::move(read.source_pages);
  // With an equal count the page keys stay, so marks made meanwhile keep their pages.
  if (document.pages.size() != document.source_pages.size()) {
    number_pages(document);
    pictures_stand = false;
  }
  add_editable_items(document, std::move(read.items), read.links);
  document.file_page_labels = std::move(read.page_labels);
  // A document already edited keeps its old baseline and so stays modified.
  if (unchanged) document.saved = take_snapshot(document);
  document.items_reading.reset();
  return pictures_stand;
}

void add_editable_items(Document& document, std::vector<pdfedit::EditableItem> items,
                        const std::vector<pdfedit::EditableLink>& links) {
  std::uint64_t count = document.pages.size();
  // Must run before the loops: they draw ids from `last_mark_id` and move the contents out of
  // `items`.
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
      // Stored as a page key, so the link follows its page when pages move. A target past the end
      // becomes the last page.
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
  // Checked before anything is changed, so a refused copy leaves the document as it was.
  if (parsed.pages.size() != document.source_pages.size()) {
    return base::fail("Corvel sent back a file with a different number of pages.");
  }
  // Not overwritten while set: after A is replaced by B and then by C, it still holds A.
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
  return pdfedit::read_file_for_display(bytes, failure);
}

PageGeometry turn_clockwise(const PageGeometry& g) {
  const auto& [a, b, c, d, e, f] = g.transform;
  PageGeometry turned;
  // A point shown at (x, y) moves to (height - y, x). A 200 by 100 page with {1, 0, 0, -1, 0, 100}
  // becomes {0, 1, 1, 0, 0, 0} at 100 by 200, so its bottom-left corner ends up top left.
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
    // PDF space has y going up, the shown page down: at height 792, y = 0 lands at 792 and y = 792
    // at 0.
    geometry.transform = {1, 0, 0, -1, 0, blank->height};
    geometry.width = blank->width;
    geometry.height = blank->height;
  } else {
    std::uint64_t index = std::get<pdfedit::FilePage>(entry.origin).index;
    if (index < document.source_pages.size()) geometry = document.source_pages[index];
  }
  // Four quarter turns cancel out: 3 of the page and 2 of the view leave 1.
  const int turns = (entry.quarter_turns + view_turns) % 4;
  for (int i = 0; i < turns; ++i) geometry = turn_clockwise(geometry);
  return geometry;
}

// `page_index` counts pages of the file, not positions in the page order. take_new_bytes clears
// the cache, so the returned reference must not be held past it.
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

// Edited ranges win over those of the file. None means there are no label texts: the ranges are
// empty or still being read.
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
  // Ranges are compared by value, so an edit that leaves them equal costs no rebuild.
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
