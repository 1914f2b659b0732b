#include "pdfedit/opening/open_file.hpp"

#include <algorithm>

#include "pdfedit/qpdf/io.hpp"
#include "pdfedit/structure/page_labels.hpp"
#include "pdfedit/textbox/description.hpp"

namespace pdfedit {
namespace {

constexpr const char* kNotReadable = "This is not a PDF, or it is damaged or password protected.";

// MuPDF's reading of a file the user opens: its pages, and which of them our own items may be
// on.
base::Result<mupdf::ShownPdf> read_shown(const base::SharedBytes& bytes, bool first_page_alone) {
  mupdf::ShownReading reading;
  reading.first_page_alone = first_page_alone;
  reading.described_stream_key = textbox::description_key;
  return mupdf::read_shown_pdf(bytes, kNotReadable, std::move(reading));
}

// `updated` is `original` with more appended: an incremental update of it.
bool is_update_of(const base::ByteBuffer& updated, const base::ByteBuffer& original) {
  return updated.size() > original.size() &&
         std::equal(original.begin(), original.end(), updated.begin());
}

// The own items taken off the pages and every page's size, from MuPDF's reading of every page
// of `given` (or its refusal) made by the caller. `first_page` is told of page 1 once it is
// known to look the same without the items.
base::Result<FileReading> read_items_and_pages(base::SharedBytes given,
                                               base::Result<mupdf::ShownPdf> shown,
                                               const FamilyLoader& load_family,
                                               const FirstPageKnown& first_page) {
  // MuPDF reads the file first: its walk of the page tree tells the reading of our own items
  // which pages to look at, and a file without them is shown from this one parse.
  std::optional<mupdf::ParsedPdf> first;
  std::vector<ShownPage> first_pages;
  std::optional<PageSurvey> survey;
  if (shown) {
    first.emplace(std::move(shown->parsed));
    first_pages = std::move(shown->pages);
    survey = std::move(shown->survey);
  }
  const bool first_known =
      survey && !survey->pages.empty() && !survey->pages.front().may_hold_items;
  if (first_page && first_known) first_page(given, first_pages.front());
  // Bytes MuPDF cannot show (or shows without pages) are shown only if taking our items off
  // rewrites them, which qpdf then does from the file as it stands: its rebuilding of a lost
  // cross-reference table can take minutes, to end where MuPDF's own repair did.
  const auto read_items = [&] {
    const qpdf::NoMendingScope as_it_stands(!first || first_pages.empty());
    return read_editable_items(given, true, load_family, survey ? &*survey : nullptr,
                               first ? &first->document : nullptr);
  };
  EditableItems items = read_items();
  if (!first && !items.stripped) return base::fail(kNotReadable);  // MuPDF's answer stands

  FileReading read;
  read.bytes = items.stripped ? *items.stripped : given;
  read.bytes_changed = items.stripped.has_value();
  read.first_page_stands = !read.bytes_changed || first_known;
  if (first && !items.stripped) {
    read.source_pages = std::move(first_pages);
  } else {
    mupdf::ShownReading again;
    if (first) again.context = first->context;
    first.reset();
    // An update to a plain tree rewrites pages only for their /Annots and /Contents, so the
    // geometry read from the file stands; any other change is read again.
    if (survey && is_update_of(*read.bytes, *given)) again.pages_read = first_pages.size();
    TRY_ASSIGN(mupdf::ShownPdf stripped,
               mupdf::read_shown_pdf(read.bytes, kNotReadable, std::move(again)));
    read.source_pages = stripped.pages_stand ? std::move(first_pages) : std::move(stripped.pages);
    first.emplace(std::move(stripped.parsed));
  }
  if (read.source_pages.empty()) return base::fail("This PDF has no pages.");
  read.parsed.emplace(std::move(*first));
  read.items = std::move(items.items);
  read.links = std::move(items.links);
  read.page_labels =
      items.page_labels ? std::move(*items.page_labels) : read_page_labels(read.bytes);
  return read;
}

base::SharedBytes or_empty(base::SharedBytes bytes) {
  return bytes ? std::move(bytes) : base::share(base::Bytes{});
}

}  // namespace

base::Result<FileReading> read_file_for_editing(const base::SharedBytes& bytes,
                                                const FamilyLoader& load_family,
                                                const FirstPageKnown& first_page) {
  const base::SharedBytes given = or_empty(bytes);
  return read_items_and_pages(given, read_shown(given, false), load_family, first_page);
}

base::Result<std::variant<FirstPageReading, FileReading>> read_first_page_of_file(
    const base::SharedBytes& bytes, const FamilyLoader& load_family,
    const FirstPageKnown& first_page) {
  const base::SharedBytes given = or_empty(bytes);
  auto shown = read_shown(given, true);
  if (!shown || !shown->first_page_alone) {
    // Only the whole reading can tell what MuPDF alone cannot, from the same reading or refusal.
    TRY_ASSIGN(FileReading whole,
               read_items_and_pages(given, std::move(shown), load_family, first_page));
    return std::variant<FirstPageReading, FileReading>(std::move(whole));
  }
  const ShownPage first = shown->pages.front();
  if (first_page && !shown->first_may_hold_items) first_page(given, first);
  return std::variant<FirstPageReading, FileReading>(
      FirstPageReading{std::move(shown->parsed), shown->page_count, first});
}

base::Result<DisplayReading> read_file_for_display(const base::SharedBytes& bytes,
                                                   const char* failure) {
  TRY_ASSIGN(mupdf::ShownPdf shown, mupdf::read_shown_pdf(bytes, failure));
  return DisplayReading{std::move(shown.parsed), std::move(shown.pages)};
}

}  // namespace pdfedit
