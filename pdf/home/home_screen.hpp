#pragma once

// The home screen shown while no document is open.

namespace pdf::shell {
class Shell;
}
namespace pdf::state {
struct App;
}

namespace pdf::home {

void home_screen(state::App& app, shell::Shell& shell);

}  // namespace pdf::home
