#pragma once

// Stand-ins for what other parts of the view will do, called through their final names:
// editing the page's own words. Each leaves the document as it was.

#include <cstdint>

#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// Stand-in: editing the page's own words is not here yet, so nothing starts.
void start_text_edit(state::App& app, std::uint64_t page_key, pdfedit::Point point);

}  // namespace pdf::view
