#pragma once

// The windows the ribbon opens whose own code is still to come.

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

// Stand-in: for each such window whose state is present, a small labelled window whose Close
// button clears that state, as the real window will when it closes itself.
void stand_in_windows(state::App& app);

}  // namespace pdf::ribbon
