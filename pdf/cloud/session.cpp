#include "pdf/cloud/session.hpp"

#include <cstdlib>

namespace pdf::cloud {

std::string debug_text(const Session& session) {
  auto masked = [](const std::string& token) { return token.empty() ? "" : "***"; };
  return "Session{access_token=" + std::string(masked(session.access_token)) +
         ", refresh_token=" + masked(session.refresh_token) + ", email=" + session.email +
         ", name=" + session.name + "}";
}

std::string server_base() {
  if (const char* value = std::getenv("CORVEL_SERVER")) return value;
  return "https://app.corvel.example";
}

base::Result<std::string> CredentialEntry::read() const {
  TRY_ASSIGN(std::optional<std::string> secret, store_.read(user_));
  if (!secret) return base::fail("Nothing is stored.");
  return *secret;
}

base::Result<CredentialEntry> open_credential_entry(platform::CredentialStore& store,
                                                    const std::string& user) {
  return CredentialEntry(store, user);
}

// Stands in until the workspace client lands: the renewal cannot reach the server yet.
void refresh_at_start(std::string refresh_token, base::Sender<RefreshAnswer> answer) {
  (void)refresh_token;
  answer.send(std::string("Could not reach Corvel. Check the connection and try again."));
}

}  // namespace pdf::cloud
