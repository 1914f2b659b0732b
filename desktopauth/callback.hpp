#pragma once

// The browser's way back to the app: a loopback listener that waits for the one request
// "GET /callback?state=...&code=...". Anything else gets a 404 page and the wait goes on, so
// a site-icon request or a probe does not end the sign-in.
//
// Each connection has one budget for its whole request line (5 s, checked between short
// reads), and the line is capped at 8 KiB, so a connection that drips bytes or never ends its
// line cannot hold the wait; the cancel flag and the deadline are checked between reads too.
// The pages hold only fixed sentences: nothing of the request is written back.

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/loopback.hpp"

namespace desktopauth {

inline constexpr std::string_view kAppName = "Corvel PDF";

struct CallbackTimings {
  std::chrono::milliseconds poll = std::chrono::milliseconds(100);
  std::chrono::milliseconds connection_budget = std::chrono::seconds(5);
};

inline constexpr std::size_t kMaxRequestLine = 8192;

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
