/*
 * Builds the title, with "* " in front for a modified document, and calls the shell only when the
 * text differs from the last one set.
 */
#include "pdf/state/window_title.hpp"

#include "pdf/state/undo.hpp"

namespace pdf::state {

std::string window_title_for(const App& app) {
  if (!app.document) return "Corvel PDF";
  return (is_modified(*app.document) ? "* " : "") + app.document->name + " \u00b7 Corvel PDF";
}

void keep_window_title(App& app, shell::Shell& shell) {
  std::string title = window_title_for(app);
  if (title == app.window_title) return;
  shell.set_title(title);
  app.window_title = std::move(title);
}

}  // namespace pdf::state
