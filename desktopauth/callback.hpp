#pragma once

// The browser's way back to the app: a loopback listener that waits for the one request
// "GET /callback?state=...&code=...". Anything else gets a 404 page and the wait goes on, so
// a site-icon request or a probe does not end the sign-in.
//
// Every open connection is served at once, each with its own budget for its whole request line
// (5 s from its accept), and the line is capped at 8 KiB, so no connection that drips bytes or
// never ends its line can hold another one or the wait; at most `kMaxOpenConnections` are kept,
// and past that one that has sent nothing gives way first, the oldest of them. A callback with
// another `state` is answered and ignored: the wait goes on for the right one until its own
// deadline. The cancel flag and the deadline are checked at every poll. The pages hold only fixed
// sentences: nothing of the request is written back.

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/loopback.hpp"

namespace desktopauth {

inline constexpr std::string_view kAppName = "Corvel PDF";

struct CallbackTimings {
  std::chrono::milliseconds poll = std::chrono::milliseconds(100);
  std::chrono::milliseconds connection_budget = std::chrono::seconds(5);
  // The clock the budgets and the deadline are read on; none: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> now;
};

inline constexpr std::size_t kMaxRequestLine = 8192;
inline constexpr std::size_t kMaxOpenConnections = 128;

// The code the browser brought back with the expected state. Otherwise why the wait ended:
// the sentence for the user, empty when `cancel` was set.
base::Result<std::string> wait_for_sign_in_code(platform::LoopbackListener& listener,
                                                std::string_view expected_state,
                                                const std::atomic<bool>& cancel,
                                                std::chrono::steady_clock::time_point deadline,
                                                CallbackTimings timings = {});

// A whole answer to the browser: head and one-line page.
std::string callback_page(std::string_view status_line, std::string_view title,
                          std::string_view sentence);

}  // namespace desktopauth
