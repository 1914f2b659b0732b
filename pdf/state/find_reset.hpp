#pragma once

// Forgetting the Find bar's last search when the bar is closed from the ribbon.

namespace pdf::state {

struct App;

// Empties the query and forgets the last search, its matches, "Show all" and the pattern kind;
// Match case and Whole words keep their values. Stand-in until the Find bar's search state
// lands: there is nothing kept yet, so it changes nothing.
void reset_find(App& app);

}  // namespace pdf::state
