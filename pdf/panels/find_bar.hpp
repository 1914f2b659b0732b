#pragma once

// The Find bar: the query field, the pattern chip, the count, the options, "Redact all", the
// results-list switch and the steps between matches, in one row across the window. Searching
// starts in the frame in which the query, an option, the pattern or the document's bytes change;
// pages whose words are still being read on the worker are searched as they come in.

#include <cstddef>

namespace pdf::state {
struct App;
}

namespace pdf::panels {

// Lays out the row and draws the bar in it.
void find_bar_panel(state::App& app);
void find_bar(state::App& app);

// One "Redact" box a point larger than each rectangle of every match, in one undo step.
void redact_all_matches(state::App& app);

}  // namespace pdf::panels
