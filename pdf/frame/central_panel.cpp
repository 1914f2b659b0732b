#include "pdf/frame/central_panel.hpp"

#include "pdf/home/home_screen.hpp"
#include "pdf/state/app.hpp"
#include "pdf/view/document_view.hpp"

namespace pdf::frame {

void central_panel(state::App& app, shell::Shell& shell) {
  if (!app.document) {
    home::home_screen(app, shell);
    return;
  }
  view::document_view(app, app.view, shell, app.tool == state::Tool::Hand);
}

}  // namespace pdf::frame
