#pragma once

// The workspace sign-in below the window: the session and its one message, the refresh token
// kept in the credential store, and the calls that make, renew and end a session. The calls
// block for up to the client's time-out and run on worker threads.

#include <iosfwd>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.hpp"
#include "base/result.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/server_client.hpp"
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
void PrintTo(const Session& session, std::ostream* out);

struct NewSession {
  Session session;
  bool operator==(const NewSession&) const = default;
};

// The sign-in has ended: a refresh was refused, or the server refused the renewed token too.
struct SignedOut {
  bool operator==(const SignedOut&) const = default;
};

// A sentence for the user. A server worker whose refresh worked but whose retry failed also
// hands back the renewed session: with rotating refresh tokens the old one is spent, so the
// receiver must keep this one.
struct Failed {
  Failed() = default;
  explicit Failed(std::string message, std::optional<Session> new_session = std::nullopt)
      : message(std::move(message)), new_session(std::move(new_session)) {}
  std::string message;
  std::optional<Session> new_session;
  bool operator==(const Failed&) const = default;
};

void PrintTo(const NewSession& outcome, std::ostream* out);
void PrintTo(const Failed& outcome, std::ostream* out);

// The one message of a browser sign-in or of the start-up refresh. `Failed` is empty after
// a cancel.
using SessionOutcome = std::variant<NewSession, SignedOut, Failed>;

// The credential-store entry of the service "Corvel PDF" for one server.
class CredentialEntry {
 public:
  CredentialEntry(platform::CredentialStore& store, std::string user)
      : store_(store), user_(std::move(user)) {}
  // The stored refresh token; a failure when nothing is stored or the store cannot answer.
  base::Result<std::string> read() const;
  base::Status store(const std::string& secret) const;
  base::Status remove() const;

 private:
  platform::CredentialStore& store_;
  std::string user_;
};

base::Result<CredentialEntry> open_credential_entry(platform::CredentialStore& store,
                                                    const std::string& user);

// Held while the stored sign-in is written or, after a refused refresh, checked and deleted,
// so that the deletion never takes a sign-in stored a moment before.
std::mutex& stored_sign_in_lock();

// Deletes the stored refresh token; every failure is ignored.
void forget_stored_sign_in(platform::CredentialStore& store, const std::string& user);

// Trades a sign-in code or a refresh token for a session (no "Authorization"). A failure
// status gives the server's error text, empty when it sent none.
ApiResult<Session> exchange_for_session(const net::ClientSettings& settings, std::string_view path,
                                        const nlohmann::json& body);

// The session's JSON form: both tokens required, every member a text, none twice.
std::optional<Session> read_session(std::string_view body);

// Renews the session. Never `Failed` with an empty sentence.
SessionOutcome refresh_session(const net::ClientSettings& settings,
                               const std::string& refresh_token);

// Thread body of the start-up refresh. A refused token is deleted from the store, unless a
// newer sign-in has been stored meanwhile.
void refresh_at_start(net::ClientSettings settings,
                      std::shared_ptr<platform::CredentialStore> store, std::string refresh_token,
                      base::Sender<SessionOutcome> outcome);

// Thread body: tells the server the session ends. The answer, or none, is ignored.
void sign_out(net::ClientSettings settings, std::string access_token);

}  // namespace pdf::cloud
