/*
 * Turns a loopback connection into a sign-in code or a reason to stop. Each round of the wait
 * checks the cancel flag and the deadline, lets PendingLines collect request lines, and passes
 * each finished line to serve. That answers with a page from callback_page and reports through
 * Served whether the wait returns a code, fails with a sentence or goes on.
 */
#include "desktopauth/callback.hpp"

#include <optional>

#include "desktopauth/tokens.hpp"
#include "platform/system_text.hpp"

namespace desktopauth {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kWrongState = "This sign in was not started by this window of " +
                                std::string(kAppName) + ". Start again from the app.";
constexpr std::string_view kNoCode =
    "The browser did not send a sign in code. Start again from the app.";
constexpr std::string_view kTooLong = "Signing in took too long. Press Sign in to try again.";
constexpr std::string_view kCannotWait = "The app could not wait for the browser.";

std::string not_found_page() { return callback_page("404 Not Found", "Not found", ""); }

std::string refused_page(std::string_view sentence) {
  return callback_page("400 Bad Request", "This sign in did not finish", sentence);
}

std::string signed_in_page() {
  return callback_page("200 OK", "You are signed in",
                       "Go back to " + std::string(kAppName) + ". You can close this tab.");
}

// Both views point into the request line that serve holds, so they must not outlive it. An unset
// member means the key never came, while an empty one means it came without a value.
struct Query {
  std::optional<std::string_view> state;
  std::optional<std::string_view> code;
};

// Values are taken as they stand, without percent-decoding; the last of a key wins.
Query parse_query(std::string_view query) {
  // For "code=abc&state=S&code=def" three rounds run, and the last one overwrites "abc", leaving
  // code "def" and state "S".
  Query found;
  while (true) {
    const std::size_t amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    const std::size_t eq = piece.find('=');
    std::string_view key = piece.substr(0, eq);
    // Without "=" the whole piece is the key and its value is empty, so a bare "code" counts as
    // present but empty.
    std::string_view value = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
    if (key == "state") found.state = value;
    if (key == "code") found.code = value;
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return found;
}

void answer(platform::LoopbackStream& stream, const std::string& page) {
  (void)stream.write_all(page);  // a browser that went away changes nothing
}

}  // namespace

// Title and sentence go into the HTML unescaped, so callers must pass fixed text and nothing taken
// from a request.
std::string callback_page(std::string_view status_line, std::string_view title,
                          std::string_view sentence) {
  std::string body;
  body += "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>";
  body += title;
  body +=
      "</title><body style=\"font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;"
      "display:flex;align-items:center;justify-content:center;min-height:90vh\"><main "
      "style=\"background:#fff;border:1px solid #e2e8f0;border-radius:8px;padding:32px;"
      "max-width:420px\"><h1 style=\"font-size:20px;margin:0 0 8px\">";
  body += title;
  body += "</h1><p style=\"margin:0;color:#475569\">";
  body += sentence;
  body += "</p></main></body></html>";
  // The head is built after the body because Content-Length needs the finished size in bytes,
  // which is 445 for the not-found page.
  std::string page = "HTTP/1.1 " + std::string(status_line) +
                     "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                     "Referrer-Policy: no-referrer\r\nConnection: close\r\nContent-Length: " +
                     std::to_string(body.size()) + "\r\n\r\n";
  return page + body;
}

namespace {

// What one whole request line asks for; `code` is set only for the right callback, and
// `ended` only when the sign-in ends with that sentence.
struct Served {
  std::optional<std::string> code;
  std::optional<std::string> ended;
};

// With both members of the result unset the wait goes on. The state is checked before the code, so
// a request without the right state cannot end the sign-in.
Served serve(platform::LoopbackStream& stream, std::string line, std::string_view expected_state) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!platform::is_valid_utf8(line)) return {};
  std::string_view request = line;
  constexpr std::string_view kPrefix = "/callback?";
  if (!request.starts_with("GET ")) {
    answer(stream, not_found_page());
    return {};
  }
  std::string_view target = request.substr(4);
  // Cuts off the HTTP version after the target; without a second space the rest of the line is the
  // target.
  target = target.substr(0, target.find(' '));
  if (!target.starts_with(kPrefix)) {
    answer(stream, not_found_page());
    return {};
  }
  const Query query = parse_query(target.substr(kPrefix.size()));
  // Anyone on this computer can reach the port; only the browser we sent knows the state.
  if (!query.state || !same_secret(*query.state, expected_state)) {
    answer(stream, refused_page(kWrongState));
    return {};
  }
  // The empty code needs its own check because is_sign_in_code accepts empty text.
  if (!query.code || query.code->empty() || !is_sign_in_code(*query.code)) {
    answer(stream, refused_page(kNoCode));
    return {std::nullopt, std::string(kNoCode)};
  }
  answer(stream, signed_in_page());
  return {std::string(*query.code), std::nullopt};
}

}  // namespace

base::Result<std::string> wait_for_sign_in_code(platform::LoopbackListener& listener,
                                                std::string_view expected_state,
                                                const std::atomic<bool>& cancel,
                                                Clock::time_point deadline,
                                                CallbackTimings timings) {
  const auto now = [&] { return timings.now ? timings.now() : Clock::now(); };
  platform::PendingLines open(kMaxOpenConnections, kMaxRequestLine);
  while (true) {
    // The flag is read before the deadline, so a cancel wins when both apply, and its empty text
    // tells the caller there is nothing to show.
    if (cancel.load()) return base::fail("");
    const Clock::time_point at = now();
    if (at > deadline) return base::fail(std::string(kTooLong));
    open.drop_expired(at);
    open.wait(listener, timings.poll);
    // The clock is read again because the wait above may have used up a poll interval, which would
    // otherwise come off a new connection's budget.
    if (!open.accept_waiting(listener, now() + timings.connection_budget))
      return base::fail(std::string(kCannotWait));
    for (platform::PendingLines::Finished& done : open.take_finished()) {
      // Answered or failed, the connection is done.
      if (!done.line) continue;
      Served served = serve(done.stream, std::move(done.line).value(), expected_state);
      // Returning here leaves any later finished lines of this round unanswered.
      if (served.code) return std::move(*served.code);
      if (served.ended) return base::fail(std::move(*served.ended));
    }
  }
}

}  // namespace desktopauth
