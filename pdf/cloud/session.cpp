/*
 * Gets, renews and ends sessions, and reads and removes the refresh token in the credential store.
 * exchange_for_session posts the request and has read_session parse the body; refresh_session
 * turns the result into the SessionOutcome that refresh_at_start sends on. The stored token is
 * shared between threads under stored_sign_in_lock, which CredentialEntry does not take itself, so
 * code that checks and then changes the entry must hold it.
 */
#include "pdf/cloud/session.hpp"

#include <ostream>

#include "net/strict_json.hpp"

namespace pdf::cloud {
namespace {

// The mask has the same length for any token, yet an empty one stays visible as empty.
std::string masked(const std::string& secret) { return secret.empty() ? "" : "***"; }

}  // namespace

std::string debug_text(const Session& session) {
  return "Session{access_token=" + masked(session.access_token) +
         ", refresh_token=" + masked(session.refresh_token) + ", email=" + session.email +
         ", name=" + session.name + "}";
}

// GoogleTest finds PrintTo by argument-dependent lookup, so test failures show the masked text
// too.
void PrintTo(const Session& session, std::ostream* out) { *out << debug_text(session); }

void PrintTo(const NewSession& outcome, std::ostream* out) {
  *out << "NewSession{" << debug_text(outcome.session) << "}";
}

void PrintTo(const Failed& outcome, std::ostream* out) {
  *out << "Failed{\"" << outcome.message << "\"";
  if (outcome.new_session) *out << ", " << debug_text(*outcome.new_session);
  *out << "}";
}

base::Result<std::string> CredentialEntry::read() const {
  TRY_ASSIGN(std::optional<std::string> secret, store_.read(user_));
  // An empty entry becomes a failure, so callers have one check to make and never see an empty
  // optional.
  if (!secret) return base::fail("Nothing is stored.");
  return *secret;
}

base::Status CredentialEntry::store(const std::string& secret) const {
  return store_.write(user_, secret);
}

base::Status CredentialEntry::remove() const { return store_.remove(user_); }

base::Result<CredentialEntry> open_credential_entry(platform::CredentialStore& store,
                                                    const std::string& user) {
  return CredentialEntry(store, user);
}

std::mutex& stored_sign_in_lock() {
  // A function-local static is created once, even when threads race to the first call, so callers
  // all lock the same mutex.
  static std::mutex lock;
  return lock;
}

void forget_stored_sign_in(platform::CredentialStore& store, const std::string& user) {
  auto entry = open_credential_entry(store, user);
  if (entry) (void)entry->remove();
}

std::optional<Session> read_session(std::string_view body) {
  std::optional<nlohmann::json> value = net::read_strict_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  // One flag serves the four reads and is tested after them, so an email of the wrong type rejects
  // the session, while a missing email or name just becomes an empty text.
  bool wrong_type = false;
  auto access = net::text_member(*value, "access_token", wrong_type);
  auto refresh = net::text_member(*value, "refresh_token", wrong_type);
  auto email = net::text_member(*value, "email", wrong_type);
  auto name = net::text_member(*value, "name", wrong_type);
  if (wrong_type || !access || !refresh) return std::nullopt;
  return Session{std::move(*access), std::move(*refresh), email.value_or(""), name.value_or("")};
}

ApiResult<Session> exchange_for_session(const net::ClientSettings& settings, std::string_view path,
                                        const nlohmann::json& body) {
  auto sent =
      answered(net::http_post_json(settings, server_address(path), std::nullopt, json_body(body)));
  if (auto* error = std::get_if<ApiError>(&sent)) return *error;
  const net::HttpAnswer& answer = std::get<net::HttpAnswer>(sent);
  if (answer.status < 200 || answer.status > 299) {
    // The message may be empty here; refresh_session fills it in before the user sees it.
    return ApiError{answer.status, read_error_message(answer)};
  }
  std::optional<Session> session;
  if (answer.complete) session = read_session(answer.body);
  if (!session) return ApiError{answer.status, std::string(kUnreadableAnswer)};
  return std::move(*session);
}

SessionOutcome refresh_session(const net::ClientSettings& settings,
                               const std::string& refresh_token) {
  auto exchanged = exchange_for_session(settings, "/api/desktop-auth/refresh",
                                        nlohmann::json{{"refresh_token", refresh_token}});
  if (auto* session = std::get_if<Session>(&exchanged)) return NewSession{std::move(*session)};
  ApiError& error = std::get<ApiError>(exchanged);
  // Only 401 ends the sign-in. Being offline gives status 0 and so Failed, which leaves the stored
  // token in place for a later start.
  if (error.status == 401) return SignedOut{};
  // A refusal without words still tells the user something went wrong.
  if (error.message.empty()) error.message = kTryAgainLater;
  return Failed{std::move(error.message), std::nullopt};
}

void refresh_at_start(net::ClientSettings settings,
                      std::shared_ptr<platform::CredentialStore> store, std::string refresh_token,
                      base::Sender<SessionOutcome> outcome) {
  // Runs before the lock is taken, so a slow server does not hold up another thread that is
  // storing a sign-in.
  SessionOutcome refreshed = refresh_session(settings, refresh_token);
  if (std::holds_alternative<SignedOut>(refreshed) && store) {
    std::lock_guard lock(stored_sign_in_lock());
    auto entry = open_credential_entry(*store, server_base());
    if (entry) {
      auto stored = entry->read();
      // If token A was refused while a new sign-in stored B, the read gives B, the comparison
      // fails and B stays. The lock covers both read and removal, so B cannot arrive between them.
      if (stored && *stored == refresh_token) (void)entry->remove();
    }
  }
  outcome.send(std::move(refreshed));
}

void sign_out(net::ClientSettings settings, std::string access_token) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = server_address("/api/desktop-auth/sign-out");
  request.bearer_token = std::move(access_token);
  // The answer is ignored, but its size is still limited.
  request.cap = settings.json_cap;
  (void)net::send_request(settings, request);
}

}  // namespace pdf::cloud
