/*
 * Moves an account between not signed in, signing in and signed in, and keeps the sign in stored
 * on this computer in step. `take_session_outcome` sorts the result of a session call and passes
 * any new session to `keep_session`. `generation` rises when a different user comes in, a session
 * ends or the user signs out, but not when the same user's session is renewed. The last two
 * functions make a readable name for display.
 */
#include "pdf/cloud/account.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <ostream>
#include <system_error>
#include <thread>
#include <vector>

#include "base/background.hpp"
#include "base/text.hpp"

namespace pdf::cloud {

void PrintTo(const SignedInUser& user, std::ostream* out) {
  *out << "SignedInUser{" << user.email << ", " << user.name << ", "
       << debug_text(user.session) << "}";
}

void PrintTo(const CloudAccount& account, std::ostream* out) {
  *out << "CloudAccount{generation=" << account.generation;
  if (account.notice) *out << ", notice=\"" << *account.notice << "\"";
  if (const auto* user = std::get_if<SignedInUser>(&account.user)) {
    *out << ", ";
    PrintTo(*user, out);
  } else if (std::holds_alternative<SigningIn>(account.user)) {
    *out << ", signing in";
  }
  *out << "}";
}

bool signed_in(const CloudAccount& account) {
  return std::holds_alternative<SignedInUser>(account.user);
}

void keep_session(CloudAccount& account, const Session& session) {
  bool kept = false;
  if (account.credentials) {
    // Held from opening the entry until the token is stored, so other holders of this lock never
    // act in between.
    std::lock_guard lock(stored_sign_in_lock());
    auto entry = open_credential_entry(*account.credentials, server_base());
    kept = entry && entry->store(session.refresh_token).ok();
  }
  if (!kept) {
    // Failing to store is not fatal: the session below is used all the same and only the notice
    // tells of it.
    account.notice = "This computer would not keep the sign in. You will be asked again next time.";
  }
  const auto* before = std::get_if<SignedInUser>(&account.user);
  // Must be worked out before `account.user` is replaced, since `before` points into it. Coming
  // from signing in there is no earlier user, which counts as a change.
  const bool other_user = !before || before->email != session.email;
  account.user = SignedInUser{session.email, session.name, session};
  if (other_user) ++account.generation;
}

void end_session(CloudAccount& account) {
  if (account.credentials) forget_stored_sign_in(*account.credentials, server_base());
  account.user = NotSignedIn{};
  account.notice = "Your Corvel sign in has ended. Sign in again to see shared PDFs.";
  ++account.generation;
}

void take_session_outcome(CloudAccount& account, SessionOutcome outcome) {
  if (auto* fresh = std::get_if<NewSession>(&outcome)) {
    keep_session(account, fresh->session);
  } else if (std::holds_alternative<SignedOut>(outcome)) {
    account.user = NotSignedIn{};
  } else {
    const Failed& failed = std::get<Failed>(outcome);
    // Kept first, so that the failure's own message replaces any notice from storing, and so that
    // the last check finds a signed-in user and leaves it alone.
    if (failed.new_session) keep_session(account, *failed.new_session);
    if (!failed.message.empty()) account.notice = failed.message;
    if (std::holds_alternative<SigningIn>(account.user)) account.user = NotSignedIn{};
  }
}

void sign_out_user(CloudAccount& account, const net::ClientSettings& settings) {
  if (const auto* user = std::get_if<SignedInUser>(&account.user)) {
    try {
      // Started while `user` is still valid: the assignment to `account.user` below ends its life.
      base::run_in_background(sign_out, settings, user->session.access_token);
    } catch (const std::system_error&) {
      // The server keeps the session until it expires; locally the user is signed out anyway.
    }
  }
  if (account.credentials) forget_stored_sign_in(*account.credentials, server_base());
  account.user = NotSignedIn{};
  account.notice.reset();
  ++account.generation;
}

void cancel_sign_in(CloudAccount& account) {
  if (const auto* signing_in = std::get_if<SigningIn>(&account.user)) {
    // Tells the running attempt to stop before the state that holds the flag is replaced.
    if (signing_in->cancel) signing_in->cancel->store(true);
  }
  account.user = NotSignedIn{};
  account.attempt.reset();
}

std::string capitalise_word(std::string_view word) {
  if (word.empty()) return {};
  int32_t first_end = 0;
  UChar32 first = 0;
  // Moves `first_end` past the first character, which may take several bytes: for "élan" it
  // becomes 2, and "lan" is appended unchanged.
  U8_NEXT(word.data(), first_end, static_cast<int32_t>(word.size()), first);
  if (first < 0) return std::string(word);  // not UTF-8: left as it is
  // The root locale gives the full mapping ("ß" to "SS") and plain A-Z for ASCII.
  icu::UnicodeString upper(first);
  upper.toUpper(icu::Locale::getRoot());
  std::string out;
  upper.toUTF8String(out);
  out.append(word.substr(static_cast<std::size_t>(first_end)));
  return out;
}

// Prefers the given name and otherwise builds one from the part before the `@`: "first.last@host"
// gives "First Last". Without an `@` the whole text is used.
std::string display_name(std::string_view email, std::string_view name) {
  const std::string_view trimmed = base::trim_ascii(name);
  if (!trimmed.empty()) return std::string(trimmed);
  std::string_view local = email.substr(0, email.find('@'));
  std::string shown;
  std::size_t start = 0;
  // Runs one step past the end so that the last word is added too. Empty pieces are skipped, so
  // "a..b" gives "A B".
  for (std::size_t i = 0; i <= local.size(); ++i) {
    if (i < local.size() && local[i] != '.' && local[i] != '_' && local[i] != '-') continue;
    if (i > start) {
      if (!shown.empty()) shown += ' ';
      shown += capitalise_word(local.substr(start, i - start));
    }
    start = i + 1;
  }
  return shown;
}

}  // namespace pdf::cloud
