#pragma once

// The document's bookmarks as the side panel and the manage-pages window show them.

#include <vector>

#include "pdf/state/document.hpp"

namespace pdf::state {

// The edited bookmarks when the user edited them, else the file's outline (read once and kept)
// against the current page order.
std::vector<pdfedit::Bookmark> read_outline(Document& document);

}  // namespace pdf::state
