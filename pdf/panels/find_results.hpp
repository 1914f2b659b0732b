#pragma once

// The list of every match that "Show all" opens over the right edge of the document view: the
// count, a close button, and a row per match with its page and the words around it. What the
// user did comes back as an outcome that the frame applies after drawing.

#include <cstddef>
#include <optional>

namespace pdf::state {
struct App;
}

namespace pdf::panels {

struct FindResultsOutcome {
  bool close_requested = false;
  std::optional<std::size_t> chosen_row;
};

// Draws the list when it is asked for and there are matches, then applies the outcome.
void find_results_window(state::App& app);

// Closing hides the list; a chosen row becomes the current match and the view goes to it.
void apply_find_results_outcome(state::App& app, const FindResultsOutcome& outcome);

}  // namespace pdf::panels
