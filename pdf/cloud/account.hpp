#pragma once

// The window's sign-in state and the one answer every server worker sends back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/server_client.hpp"
#include "pdf/cloud/session.hpp"
#include "platform/credentials.hpp"

namespace pdf::cloud {

// The job's result, with the new session only when the worker had to refresh on the way.
template <class T>
struct Done {
  T value;
  std::optional<Session> new_session;
  bool operator==(const Done&) const = default;
};

// Tests print replies: the value is left out, the session masked.
template <class T>
void PrintTo(const Done<T>& done, std::ostream* out) {
  *out << "Done{";
  if (done.new_session) PrintTo(*done.new_session, out);
  *out << "}";
}

// What a server worker sends once when it ends. `SignedOut`: the stored sign-in is already gone.
template <class T>
using CloudReply = std::variant<Done<T>, SignedOut, Failed>;

// A file the server made or sent: its bytes and its name (possibly empty).
struct ServerFile {
  base::Bytes bytes;
  std::string file_name;
  bool operator==(const ServerFile&) const = default;
};

// A PDF someone shared with the user in the workspace.
struct SharedPdf {
  std::string id;
  std::string name;
  std::string updated_at;
  bool operator==(const SharedPdf&) const = default;
};

struct DownloadAnswer {
  SharedPdf shared;
  CloudReply<ServerFile> reply;
};

struct UploadAnswer {
  base::Bytes uploaded;
  CloudReply<std::monostate> reply;
};

struct NotSignedIn {
  bool operator==(const NotSignedIn&) const = default;
};
// A browser sign-in is under way; setting the flag asks it to stop.
struct SigningIn {
  std::shared_ptr<std::atomic<bool>> cancel;
  bool operator==(const SigningIn&) const = default;
};
struct SignedInUser {
  std::string email;
  std::string name;
  Session session;
  bool operator==(const SignedInUser&) const = default;
};
void PrintTo(const SignedInUser& user, std::ostream* out);
using UserState = std::variant<NotSignedIn, SigningIn, SignedInUser>;

struct CloudAccount {
  // The browser sign-in or the start-up refresh under way; each sends one outcome.
  std::optional<base::Receiver<SessionOutcome>> attempt;
  std::optional<std::string> notice;
  UserState user;
  std::uint32_t generation = 0;
  // Where sign-ins are kept between runs; none behaves as a store that refuses.
  std::shared_ptr<platform::CredentialStore> credentials;
};
void PrintTo(const CloudAccount& account, std::ostream* out);

bool signed_in(const CloudAccount& account);

// Keeps the session's refresh token for the next run and signs its user in.
void keep_session(CloudAccount& account, const Session& session);

// The server ended the sign-in: the kept token is forgotten and the user signed out.
void end_session(CloudAccount& account);

// Takes what a sign-in or the start-up refresh sent.
void take_session_outcome(CloudAccount& account, SessionOutcome outcome);

// The user's "Sign out": the server is told on a thread nobody waits for, while the window
// forgets the sign-in at once.
void sign_out_user(CloudAccount& account, const net::ClientSettings& settings);

// The user's "Cancel" of a browser sign-in: its thread stops within a poll and frees the port.
void cancel_sign_in(CloudAccount& account);

// The name to show for the signed-in user: the trimmed name, else words made from the e-mail.
std::string display_name(std::string_view email, std::string_view name);

// The word with its first character in upper case (full mapping: "ß" becomes "SS").
std::string capitalise_word(std::string_view word);

}  // namespace pdf::cloud
