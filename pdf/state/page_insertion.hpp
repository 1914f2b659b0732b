#pragma once

// Another PDF's pages merged into the open document's bytes. The document's own pages keep
// their indices, so its page order, marks and undo history stay as they are; the added pages
// are used only once a page entry names them.

#include <cstdint>
#include <vector>

#include "base/bytes.hpp"
#include "base/result.hpp"
#include "pdf/state/open_document.hpp"
#include "pdfedit/own_items/read_editable_items.hpp"

namespace pdf::state {

struct InsertedPages {
  std::uint64_t first = 0;  // source index of the first added page
  std::uint64_t count = 0;
  std::vector<pdfedit::EditableItem> items;  // page index within the added file
  bool operator==(const InsertedPages&) const = default;
};

// On success the document holds the merged bytes, their parse and source page sizes, and its
// form caches are dropped; its page texts stay. On failure nothing is changed.
base::Result<InsertedPages> insert_pages_from_pdf(Document& document,
                                                  const base::SharedBytes& other);

}  // namespace pdf::state
