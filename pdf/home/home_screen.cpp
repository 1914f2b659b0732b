#include "pdf/home/home_screen.hpp"

#include <string>

#include "pdf/state/app.hpp"
#include "ui/stand_in.hpp"

namespace pdf::home {

// Stands in until the home screen lands; a running download's progress is still shown.
void home_screen(state::App& app, shell::Shell&) {
  std::string label = "Home screen";
  if (app.download_rx && !app.status_text.empty()) label += " · " + app.status_text;
  ui::stand_in_area(label, 0.0f);
}

}  // namespace pdf::home
