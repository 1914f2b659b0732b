#pragma once

// The window's sign-in state and the one answer every server worker sends back.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "pdf/cloud/session.hpp"
#include "platform/credentials.hpp"

namespace pdf::cloud {

// The failure of one server operation; `status` is 0 when no answer came.
struct ApiError {
  std::uint16_t status = 0;
  std::string message;
  bool operator==(const ApiError&) const = default;
};

// The job's result, with the new session only when the worker had to refresh on the way.
template <class T>
struct Done {
  T value;
  std::optional<Session> new_session;
  bool operator==(const Done&) const = default;
};

struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};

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
using UserState = std::variant<NotSignedIn, SigningIn, SignedInUser>;

struct CloudAccount {
  // The start-up renewal of the stored sign-in, while it runs.
  std::optional<base::Receiver<RefreshAnswer>> startup_refresh;
  std::optional<std::string> notice;
  UserState user;
  std::uint32_t generation = 0;
  // Where sign-ins are kept between runs; none behaves as a store that refuses.
  std::shared_ptr<platform::CredentialStore> credentials;
};

bool signed_in(const CloudAccount& account);

// Keeps the session's refresh token for the next run and signs its user in.
void keep_session(CloudAccount& account, const Session& session);

// The server ended the sign-in: the kept token is forgotten and the user signed out.
void end_session(CloudAccount& account);

}  // namespace pdf::cloud
