#include "pdf/state/outline.hpp"

namespace pdf::state {

std::vector<pdfedit::Bookmark> read_outline(Document& document) {
  if (document.edits.bookmarks) return *document.edits.bookmarks;
  if (!document.outline) document.outline = pdfedit::read_outline_entries(document.bytes);
  return pdfedit::outline_to_bookmarks(*document.outline, document.pages);
}

}  // namespace pdf::state
