#pragma once

// The workspace sign-in as start-up sees it: the server's address, the refresh token kept in
// the credential store, and the thread that renews the sign-in in the background.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "platform/credentials.hpp"

namespace pdf::cloud {

struct Session {
  std::string access_token;
  std::string refresh_token;
  std::string email;
  std::string name;
  bool operator==(const Session&) const = default;
};

// For debug output: the tokens masked.
std::string debug_text(const Session& session);

// The refresh was refused: the stored sign-in has already been deleted.
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};

// A new session, signed out, or a sentence for the user.
using RefreshAnswer = std::variant<Session, SignedOut, std::string>;

// CORVEL_SERVER when set (unchanged), else the maker's server.
std::string server_base();

// The credential-store entry of the service "Corvel PDF" for one server.
class CredentialEntry {
 public:
  CredentialEntry(platform::CredentialStore& store, std::string user)
      : store_(store), user_(std::move(user)) {}
  // The stored refresh token; a failure when nothing is stored or the store cannot answer.
  base::Result<std::string> read() const;

 private:
  platform::CredentialStore& store_;
  std::string user_;
};

base::Result<CredentialEntry> open_credential_entry(platform::CredentialStore& store,
                                                    const std::string& user);

// Thread body: renews the sign-in with the stored refresh token, sends the one answer and ends.
void refresh_at_start(std::string refresh_token, base::Sender<RefreshAnswer> answer);

}  // namespace pdf::cloud
