#pragma once

// The places to type on a page of the open document, found once per source page and kept.

#include <cstddef>
#include <vector>

#include "pdf/state/open_document.hpp"

namespace pdf::state {

// The fields of the page at `position` in the page order, in reading order (also the Tab
// order); empty past the end and for a blank page. Fills the document's caches.
std::vector<pdfedit::Field> detect_page_fields(Document& document, std::size_t position);

}  // namespace pdf::state
