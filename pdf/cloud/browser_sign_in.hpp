#pragma once

// Signing in through the system browser. The window opens the workspace's desktop sign-in
// page with a proof-key challenge and a state, then one thread per attempt waits on a
// loopback port for the browser to come back with a code and trades it, with the verifier,
// for a session. The thread and the window share only the cancel flag and the channel.

#include <atomic>
#include <chrono>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/channel.hpp"
#include "desktopauth/callback.hpp"
#include "net/http_client.hpp"
#include "pdf/cloud/account.hpp"
#include "platform/loopback.hpp"
#include "platform/process.hpp"

namespace pdf::cloud {

inline constexpr std::chrono::seconds kSignInWait{600};

// What one attempt's thread owns.
struct SignInAttempt {
  base::Sender<SessionOutcome> outcome;
  platform::LoopbackListener listener;
  std::string expected_state;
  std::string verifier;
  std::shared_ptr<std::atomic<bool>> cancel;
  net::ClientSettings settings;
  std::chrono::milliseconds wait = kSignInWait;
  desktopauth::CallbackTimings timings;
};
void PrintTo(const SignInAttempt& attempt, std::ostream* out);

// Thread body: waits for the browser, exchanges the code and sends one outcome.
void browser_sign_in(SignInAttempt attempt);

// Opens the sign-in page in the browser and starts the attempt's thread, replacing any
// attempt or start-up refresh under way; a failure before that becomes the account's notice.
// `timings` are the wait's (tests read its clock to know when a connection was taken).
void start_browser_sign_in(CloudAccount& account, const net::ClientSettings& settings,
                           platform::ProcessSpawner& spawner,
                           desktopauth::CallbackTimings timings = {});

}  // namespace pdf::cloud
