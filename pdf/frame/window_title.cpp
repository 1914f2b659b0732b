/*
 * Once a frame, update rebuilds the title from the open document's name and unsaved state, and
 * app.frame.window_title remembers the last one sent so repeats are skipped.
 */
#include "pdf/frame/window_title.hpp"

#include "pdf/state/undo.hpp"

namespace pdf::frame {

std::string window_title_for(const state::App& app) {
  if (!app.document) return "Corvel PDF";
  return (state::is_modified(*app.document) ? "* " : "") + app.document->name +
         " \u00b7 Corvel PDF";
}

void keep_window_title(state::App& app, shell::Shell& shell) {
  std::string title = window_title_for(app);
  if (title == app.frame.window_title) return;
  shell.set_title(title);
  app.frame.window_title = std::move(title);
}

}  // namespace pdf::frame
