#include "pdf/state/page_insertion.hpp"

#include "pdf/state/load.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"
#include "pdfedit/pages/insert_pages.hpp"
#include "pdfedit/qpdf/io.hpp"

namespace pdf::state {

namespace {

// qpdf may rebuild the added file's cross-reference table only where MuPDF found pages in it:
// for some damaged files that takes qpdf minutes, only to refuse them as MuPDF did at once.
bool mupdf_finds_no_pages(const base::SharedBytes& other) {
  auto context = pdfedit::mupdf::Context::create();
  if (!context) return false;  // MuPDF cannot say
  auto opened = pdfedit::mupdf::Document::open(*context, other);
  return !opened || opened->page_count() <= 0;
}

}  // namespace

base::Result<InsertedPages> insert_pages_from_pdf(Document& document,
                                                  const base::SharedBytes& other) {
  auto merging = [&] {
    const pdfedit::qpdf::NoMendingScope as_it_stands(mupdf_finds_no_pages(other));
    return pdfedit::merge_pdf_pages(document.bytes, other);
  };
  TRY_ASSIGN(pdfedit::MergedPages merged, merging());
  base::SharedBytes bytes = base::share(std::move(merged.bytes));
  TRY_ASSIGN(DisplayParse shown,
             parse_for_display(bytes, "Those pages could not be added, please try again."));
  // The old parse reads the old buffer, so it goes first; renders in flight hold their own share.
  document.pdf.reset();
  document.pdf.emplace(std::move(shown.parsed));
  document.bytes = std::move(bytes);
  document.source_pages = std::move(shown.pages);
  document.form_pdf.reset();
  document.page_fields.clear();
  return InsertedPages{merged.first, merged.count, std::move(merged.items)};
}

}  // namespace pdf::state
