#pragma once

// The home screen shown while no document is open: the navigation rail with the account box,
// and the body with the search box, the "Recommended" cards and the file lists.

#include <functional>
#include <optional>
#include <string>

#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/state/home_state.hpp"
#include "pdf/state/workspace_calls.hpp"
#include "platform/process.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::home {

// What Home draws with besides its own state.
struct HomeInputs {
  std::string name;                   // shown under the avatar
  std::optional<std::string> status;  // of a download from the workspace or an open under way
  const state::WorkspaceCalls* workspace = nullptr;
  shell::Shell* shell = nullptr;
  // What the account box's sign-in needs; without a process starter it cannot open a browser.
  net::ClientSettings client;
  platform::ProcessSpawner* spawner = nullptr;
  std::function<void()> cancel;  // stops the open under way; none: nothing to stop
};

// Draws Home for one frame and returns the open request shown in the status line during the
// previous frame, for the caller to carry out.
std::optional<state::HomeAction> home_navigation(state::HomeState& home,
                                                 cloud::CloudAccount& account,
                                                 const HomeInputs& inputs);

// Starts or takes the workspace list: a new fetch when the account generation moved on.
void keep_shared_list(state::HomeState& home, cloud::CloudAccount& account,
                      const state::WorkspaceCalls* workspace, shell::Shell* shell);

// The account popup's contents.
void sign_in_box(cloud::CloudAccount& account, const HomeInputs& inputs);

// Starts a browser sign-in, or says in the account's notice why it cannot.
void start_sign_in(cloud::CloudAccount& account, const HomeInputs& inputs);

}  // namespace pdf::home
