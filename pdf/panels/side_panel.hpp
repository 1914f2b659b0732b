#pragma once

// The side panel: a tab bar over page thumbnails, bookmarks or comments. It only reads the
// document and sets requests (bring a page into view, select a comment) the document view
// carries out; the Bookmarks tab edits the bookmarks.

#include <cstdint>
#include <string_view>

namespace pdf::state {
struct App;
}

namespace pdf::panels {

enum class SidePanelTab : std::uint8_t { Pages = 0, Bookmarks = 1, Comments = 2 };

inline constexpr float kSidePanelWidth = 224;
inline constexpr float kThumbnailRow = 170;   // a thumbnail row's height, before item spacing
inline constexpr float kThumbnailSide = 140;  // a thumbnail's longer side

// Nothing without a document.
void side_panel_host(state::App& app);
void side_panel(state::App& app);

// The tabs, sharing the row's spare width; a click makes its tab `tab`.
void side_panel_tabs(bool offer_bookmarks, std::uint8_t& tab);

// Where the thumbnail list scrolls to bring a page position into view; `row_pitch` is a row's
// height with the spacing between rows.
float thumbnail_scroll_for(std::size_t position, float row_pitch);

}  // namespace pdf::panels
