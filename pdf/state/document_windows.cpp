/*
 * Builds the starting state of two windows: a working copy of the document's pages and bookmarks,
 * and the default crop margins.
 */
#include "pdf/state/document_windows.hpp"

#include "pdf/state/open_document.hpp"
#include "pdf/state/outline.hpp"

namespace pdf::state {

ManagePages open_manage_pages(const Document& document) {
  ManagePages state;
  state.pages = document.pages;
  state.next_key = document.next_page_key;
  const std::optional<std::vector<pdfedit::Bookmark>> bookmarks = known_bookmarks(document);
  // No value means the bookmarks are not known yet; a known but empty list leaves this false.
  state.outline_reading = !bookmarks;
  if (bookmarks) {
    for (const pdfedit::Bookmark& bookmark : *bookmarks)
      state.outline.push_back({bookmark.title, bookmark.target});
  }
  return state;
}

pdfedit::CropSettings default_crop_settings() {
  // Points from millimetres: 10 / 25.4 * 72 = 28.346457.
  constexpr float ten_mm = 28.346457f;
  pdfedit::CropSettings settings;
  settings.top = settings.right = settings.bottom = settings.left = ten_mm;
  return settings;
}

}  // namespace pdf::state
