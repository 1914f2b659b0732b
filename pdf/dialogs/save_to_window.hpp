#pragma once

// The "Save to" window: a matter, where it keeps its files and a folder there, then the save.

#include "pdf/state/save_to.hpp"

namespace pdf::shell {
class Shell;
}
namespace pdf::state {
struct App;
}

namespace pdf::dialogs {

// Draws the window's contents and returns what the user asked for this frame.
state::SaveToRequests save_to_dialog_contents(state::SaveToState& state);

// Once a frame: takes the workers' replies, shows the window while it is open and carries out
// what was asked.
void save_to_window(state::App& app, shell::Shell& shell);

}  // namespace pdf::dialogs
