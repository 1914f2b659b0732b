#pragma once

// What fills the window below and beside the other panels.

namespace pdf::shell {
class Shell;
}
namespace pdf::state {
struct App;
}

namespace pdf::frame {

// The home screen without a document, the document view with one.
void central_panel(state::App& app, shell::Shell& shell);

}  // namespace pdf::frame
