#pragma once

// Stand-ins for what other parts of the view will do, called through their final names:
// editing the page's own words, the link window and highlight groups. Each leaves the
// document as it was.

#include <cstdint>
#include <optional>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// Stand-in: editing the page's own words is not here yet, so nothing starts.
void start_text_edit(state::App& app, std::uint64_t page_key, pdfedit::Point point);

// Stand-in: the link window is not here yet, so nothing opens.
void open_link_editor(state::App& app, const pdfedit::Mark& link, bool existing);

// Stand-in: the selected highlight alone, until highlights join into groups; empty unless the
// selection is a highlight.
std::vector<std::uint64_t> connected_highlight_ids(std::uint64_t page_key,
                                                   std::optional<std::uint64_t> selected,
                                                   const std::vector<const pdfedit::Mark*>& marks);

}  // namespace pdf::view
