#pragma once

// The Link and Tick box tools on a page: the link window's state for a new or an existing link,
// and a click that ticks the box under it (a tick mark already there, a box printed in the
// page's words or drawn on it, or a box of the chosen size).

#include <cstdint>

#include "pdf/state/document_windows.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/rect.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// The link window's state for the mark: its address, page "1", web unless it goes to a page.
state::LinkEditor open_link_editor(const pdfedit::Mark& mark, bool changing);

// A double click on an existing link: opens the window with its target page's number.
void edit_link(state::App& app, const pdfedit::Mark& link);

// A Tick box click at the page point.
void tick_box_click(state::App& app, std::uint64_t page_key, pdfedit::Point point);

}  // namespace pdf::view
