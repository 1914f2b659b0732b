/*
 * Chooses each frame between the home screen and the document view, by whether a document is
 * present. The home screen gets its inputs afresh every time and may return one action, which is
 * carried out here once it has finished drawing.
 */
#include "pdf/frame/central_panel.hpp"

#include <cstdlib>

#include "pdf/home/home_screen.hpp"
#include "pdf/home/list_text.hpp"
#include "pdf/ribbon/format_bar.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/opening.hpp"
#include "pdf/state/search_text.hpp"
#include "pdf/view/document_view.hpp"

namespace pdf::frame {
namespace {

// The first non-empty source wins: the signed-in account, the name in the settings, the USER or
// USERNAME variable, then "You".
std::string home_display_name(const state::App& app) {
  if (const auto* user = std::get_if<cloud::SignedInUser>(&app.account.user))
    return cloud::display_name(user->email, user->name);
  if (std::string name = state::trimmed(app.settings.name); !name.empty()) return name;
  for (const char* variable : {"USER", "USERNAME"}) {
    if (const char* value = std::getenv(variable); value && *value) return value;
  }
  return "You";
}

void carry_out(state::App& app, const state::HomeAction& action) {
  if (const auto* open = std::get_if<state::OpenPath>(&action)) {
    state::open_file(app, open->path);
  } else if (std::holds_alternative<state::ChooseFiles>(action)) {
    state::open_chosen_file(app);
  } else {
    // std::get throws on another alternative, so a new kind of HomeAction needs its own branch
    // before this one.
    state::start_shared_download(app, std::get<state::OpenShared>(action).pdf);
  }
}

}  // namespace

void central_panel(state::App& app, shell::Shell& shell) {
  if (!app.document) {
    home::HomeInputs inputs;
    inputs.name = home_display_name(app);
    // Status text is shown at home only while a download or an opening is under way, so a leftover
    // message stays hidden.
    if ((app.jobs.download_rx || app.jobs.opening) && !app.ribbon.status_text.empty())
      inputs.status = app.ribbon.status_text;
    if (app.jobs.opening) inputs.cancel = [&app] { state::cancel_open(app); };
    inputs.workspace = &app.workspace;
    inputs.shell = &shell;
    inputs.client = app.client;
    inputs.spawner = app.desktop.spawner;
    if (auto action = home::home_navigation(app.home, app.account, inputs)) carry_out(app, *action);
    return;
  }
  if (!app.editing.format_bar) app.editing.format_bar = ribbon::format_bar;
  view::document_view(app, app.view, shell, app.editing.tool == state::Tool::Hand);
}

}  // namespace pdf::frame
