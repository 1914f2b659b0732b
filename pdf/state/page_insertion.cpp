#include "pdf/state/page_insertion.hpp"

#include "pdf/state/load.hpp"
#include "pdfedit/pages/insert_pages.hpp"

namespace pdf::state {

base::Result<InsertedPages> insert_pages_from_pdf(Document& document,
                                                  const base::SharedBytes& other) {
  TRY_ASSIGN(pdfedit::MergedPages merged, pdfedit::merge_pdf_pages(document.bytes, other));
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
