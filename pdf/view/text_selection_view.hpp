#pragma once

// Page text on a page row: the Find bar's match boxes and the tint of selected words, painted
// over the page and its marks, and the Select drag that selects words. The page row calls these
// with its page's position in the page order and its rectangle on screen.

#include <cstddef>

#include "pdf/render/page_layout.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// After the page's pointer steps: while the Select drag that began over no mark is held
// (`active`), selects the words between its press and the pointer anew each frame.
void text_selection_gesture(state::App& app, std::size_t position, const render::Rect& page,
                            float zoom, bool active);

// Match boxes (the current one outlined) and selection tints over the page.
void paint_page_text_overlays(const state::App& app, std::size_t position, const render::Rect& page,
                              float zoom);

}  // namespace pdf::view
