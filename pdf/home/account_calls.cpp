#include "pdf/home/account_calls.hpp"

#include "pdf/home/list_text.hpp"
#include "pdf/state/search_text.hpp"

namespace pdf::home {

// Stand-in: the browser sign-in is not built yet.
void start_browser_sign_in(cloud::CloudAccount& account) {
  account.notice = "Signing in to Corvel is not in this version yet.";
}

// Stand-in: nothing reaches the server yet.
void sign_out(std::string) {}

void forget_stored_sign_in(cloud::CloudAccount& account, const std::string& server) {
  if (account.credentials) (void)account.credentials->remove(server);
}

// Stand-in: the trimmed name, else the e-mail's part before its "@".
std::string display_name(const std::string& email, const std::string& name) {
  std::string shown = state::trimmed(name);
  if (!shown.empty()) return shown;
  return email.substr(0, email.find('@'));
}

}  // namespace pdf::home
