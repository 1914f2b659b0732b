#pragma once

// The window's title: the document's name, marked when it has unsaved changes.

#include <string>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"

namespace pdf::frame {

// "* " when changed, the name, " · Corvel PDF"; "Corvel PDF" alone without a document.
std::string window_title_for(const state::App& app);

// Sends the title to the window only when it differs from the one sent last.
void keep_window_title(state::App& app, shell::Shell& shell);

}  // namespace pdf::frame
