/*
 * Runs a browser sign-in in two halves. The window's half draws the state and verifier, opens a
 * loopback port, sends the browser to the server's page and then starts a detached thread. The
 * thread's half waits for the code, trades it with the verifier for a session, and puts the result
 * in the channel whose receiver the account keeps. A failure in the first half sets the account's
 * notice instead.
 */
#include "pdf/cloud/browser_sign_in.hpp"

#include <ostream>
#include <system_error>
#include <thread>

#include "base/text.hpp"
#include "desktopauth/tokens.hpp"
#include "platform/default_apps.hpp"

namespace pdf::cloud {

void PrintTo(const SignInAttempt& attempt, std::ostream* out) {
  *out << "SignInAttempt{port=" << attempt.listener.port() << ", state=***, verifier=***}";
}

void browser_sign_in(SignInAttempt attempt) {
  // The deadline is counted on the clock in `timings` when one is set, so a test that moves that
  // clock moves the deadline with it.
  const auto now = attempt.timings.now ? attempt.timings.now() : std::chrono::steady_clock::now();
  const auto deadline = now + attempt.wait;
  base::Result<std::string> code = desktopauth::wait_for_sign_in_code(
      attempt.listener, attempt.expected_state, *attempt.cancel, deadline, attempt.timings);
  // The port is freed before the exchange, which may take a minute.
  { platform::LoopbackListener closed = std::move(attempt.listener); }
  if (!code) {
    attempt.outcome.send(Failed{code.error(), std::nullopt});
    return;
  }
  auto exchanged =
      exchange_for_session(attempt.settings, "/api/desktop-auth/token",
                           nlohmann::json{{"code", *code}, {"verifier", attempt.verifier}});
  if (auto* session = std::get_if<Session>(&exchanged)) {
    attempt.outcome.send(NewSession{std::move(*session)});
    return;
  }
  // An error without text gets the expiry wording, so the outcome does not carry an empty message.
  const ApiError& error = std::get<ApiError>(exchanged);
  attempt.outcome.send(Failed{
      error.message.empty() ? "That sign in has expired. Press Sign in to try again."
                            : error.message,
      std::nullopt});
}

void start_browser_sign_in(CloudAccount& account, const net::ClientSettings& settings,
                           platform::ProcessSpawner& spawner,
                           desktopauth::CallbackTimings timings) {
  account.notice.reset();
  // Every call after the browser's speaks only https, so a sign-in on any other base could
  // never finish; and the browser would send the user's password in the clear.
  if (!base::ascii_lower(server_base()).starts_with("https://")) {
    account.notice = std::string(kNoAnswer);
    return;
  }
  auto verifier = desktopauth::random_url_token(32);
  if (!verifier) {
    account.notice = verifier.error();
    return;
  }
  // Only this digest goes into the address; the verifier stays in the process until the exchange.
  const std::string challenge = desktopauth::s256_challenge(*verifier);
  auto state = desktopauth::random_url_token(24);
  if (!state) {
    account.notice = state.error();
    return;
  }
  // The port is opened before the address is built, because its number is part of the query.
  auto listener = platform::LoopbackListener::open();
  if (!listener) {
    account.notice = "This computer would not let the app wait for the browser.";
    return;
  }
  const std::string address = server_base() + "/auth/desktop?app=pdf&port=" +
                              std::to_string(listener->port()) + "&state=" + *state +
                              "&challenge=" + challenge;
  if (!platform::open_web_address(spawner, address)) {
    account.notice = "Your browser did not open. Try again.";
    return;
  }
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = base::channel<SessionOutcome>();
  SignInAttempt attempt{
      std::move(sender), std::move(*listener), std::move(*state), std::move(*verifier), cancel,
      settings,          kSignInWait,          std::move(timings)};
  // std::thread throws when the system cannot start one. The account then keeps its earlier
  // attempt and user, as both are replaced only below.
  try {
    std::thread(browser_sign_in, std::move(attempt)).detach();
  } catch (const std::system_error&) {
    account.notice = "The app could not wait for the browser.";
    return;
  }
  account.attempt = std::move(receiver);
  account.user = SigningIn{cancel};
}

}  // namespace pdf::cloud
