// The wait for the browser's callback, driven over real loopback connections.

#include "desktopauth/callback.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/tests/helpers.hpp"

namespace desktopauth {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kState = "S7a-_Good0state0of0thirty0two000";

const std::string kNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: "
    "no-store\r\nReferrer-Policy: no-referrer\r\nConnection: close\r\nContent-Length: 445\r\n\r\n"
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Not found</title><body "
    "style=\"font-family:system-ui,sans-serif;background:#f8fafc;color:#0f172a;display:flex;"
    "align-items:center;justify-content:center;min-height:90vh\"><main style=\"background:#fff;"
    "border:1px solid #e2e8f0;border-radius:8px;padding:32px;max-width:420px\"><h1 "
    "style=\"font-size:20px;margin:0 0 8px\">Not found</h1><p style=\"margin:0;color:#475569\">"
    "</p></main></body></html>";

// A clock that moves only when the test moves it, and counts how often the wait reads it.
struct TestClock {
  const Clock::time_point start = Clock::now();
  std::atomic<Clock::rep> passed{0};
  mutable std::atomic<int> reads{0};
  Clock::time_point now() const {
    ++reads;
    return start + Clock::duration(passed.load());
  }
  void advance(Clock::duration by) { passed += by.count(); }
  // Returns once the wait has gone round whole after this call: it reads the clock once at
  // the top of each round and once for each connection it takes, here at most one.
  void wait_for_a_whole_round() const {
    const int from = reads.load();
    while (reads.load() < from + 3) std::this_thread::sleep_for(1ms);
  }
};

// Reads a whole answer (empty when the connection closed without one).
std::string answer_on(platform::LoopbackStream& stream) {
  std::string answer;
  while (true) {
    auto line = stream.read_line(20s, 1 << 20);
    if (!line) break;
    answer += *line + "\n";
  }
  return answer;
}

// One wait on a thread of its own, and a way to play the browser against it. With a test
// clock the budgets and the deadline run on it alone.
struct Waiting {
  platform::LoopbackListener listener = std::move(platform::LoopbackListener::open().value());
  std::uint16_t port = listener.port();
  std::atomic<bool> cancel{false};
  std::future<base::Result<std::string>> result;

  explicit Waiting(std::chrono::milliseconds wait = 20s, TestClock* clock = nullptr) {
    CallbackTimings timings;
    if (clock) timings.now = [clock] { return clock->now(); };
    const auto deadline = (clock ? clock->now() : Clock::now()) + wait;
    result = std::async(std::launch::async, [this, deadline, timings] {
      return wait_for_sign_in_code(listener, kState, cancel, deadline, timings);
    });
  }

  platform::LoopbackStream connect() {
    auto stream = platform::connect_loopback(port, 2s);
    EXPECT_TRUE(stream);
    return std::move(stream).value();
  }

  // Sends the bytes and returns the whole answer.
  std::string visit(const std::string& bytes) {
    platform::LoopbackStream stream = connect();
    EXPECT_TRUE(stream.write_all(bytes));
    return answer_on(stream);
  }

  base::Result<std::string> outcome() {
    EXPECT_EQ(result.wait_for(20s), std::future_status::ready);
    return result.get();
  }
};

std::string request(const std::string& target, const std::string& method = "GET") {
  return method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

std::string status_of(const std::string& answer) { return answer.substr(0, answer.find('\r')); }

TEST(SignInCallback, only_a_get_of_the_callback_ends_the_wait) {
  Waiting waiting;
  EXPECT_EQ(waiting.visit(request("/favicon.ico")), kNotFound + "\n");
  EXPECT_EQ(status_of(waiting.visit(request(std::string("/callback?state=") + kState, "POST"))),
            "HTTP/1.1 404 Not Found");
  EXPECT_EQ(status_of(waiting.visit(request("/callbackx?state=1"))), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(waiting.visit("\xff\xfe /callback?\r\n"), "") << "not UTF-8: closed unanswered";
  const std::string done =
      waiting.visit(request(std::string("/callback?code=abc&state=") + kState + "&code=def"));
  EXPECT_EQ(status_of(done), "HTTP/1.1 200 OK");
  EXPECT_NE(done.find("<title>You are signed in</title>"), std::string::npos);
  EXPECT_NE(done.find("Go back to Corvel PDF. You can close this tab."), std::string::npos);
  auto code = waiting.outcome();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, "def") << "the last code wins";
}

TEST(SignInCallback, a_wrong_state_is_answered_and_the_wait_goes_on_for_the_right_one) {
  const std::string wrong_state =
      "This sign in was not started by this window of Corvel PDF. Start again from the app.";
  std::string encoded_state = std::string("state=") + kState;
  encoded_state.replace(encoded_state.find('-'), 1, "%2D");
  const std::string wrong[] = {
      encoded_state + "&code=abc",
      "code=abc",
      "state=" + std::string(kState) + "x&code=abc",
      "state=&code=abc",
  };
  Waiting waiting;
  for (const std::string& query : wrong) {
    SCOPED_TRACE(query);
    const std::string answer = waiting.visit(request("/callback?" + query));
    EXPECT_EQ(status_of(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_NE(answer.find(wrong_state), std::string::npos);
    EXPECT_EQ(answer.find(query), std::string::npos) << "nothing of the request is echoed";
  }
  waiting.visit(request(std::string("/callback?state=") + kState + "&code=right"));
  auto code = waiting.outcome();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, "right");
}

TEST(SignInCallback, a_right_state_without_a_usable_code_ends_the_attempt) {
  const std::string no_code = "The browser did not send a sign in code. Start again from the app.";
  const std::string state = std::string("state=") + kState;
  const std::string queries[] = {state + "&code=a.b", state + "&code=a%41",
                                 state + "&code=", state + "&code", state};
  for (const std::string& query : queries) {
    SCOPED_TRACE(query);
    Waiting waiting;
    const std::string answer = waiting.visit(request("/callback?" + query));
    EXPECT_EQ(status_of(answer), "HTTP/1.1 400 Bad Request");
    EXPECT_NE(answer.find(no_code), std::string::npos);
    auto outcome = waiting.outcome();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), no_code);
  }
}

TEST(SignInCallback, slow_connections_do_not_hold_up_the_callback) {
  // The clock stands still: a connection's budget never runs out, so the callback can only be
  // answered if no connection waits for another.
  TestClock clock;
  Waiting waiting(20s, &clock);
  std::vector<platform::LoopbackStream> slow;
  for (int i = 0; i < 17; ++i) {
    slow.push_back(waiting.connect());
    ASSERT_TRUE(slow.back().write_all(i % 2 ? "GET /callback?state=" : ""));
  }
  const std::string done =
      waiting.visit(request(std::string("/callback?state=") + kState + "&code=ok"));
  EXPECT_EQ(status_of(done), "HTTP/1.1 200 OK");
  auto code = waiting.outcome();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, "ok");
}

// Idle connections opened by another program before and after the browser's cannot push the
// browser's out, though it waits half a second before it sends its request.
TEST(SignInCallback, idle_connections_do_not_crowd_out_a_slow_browser) {
  struct Case {
    const char* name;
    int before;
    int after;
    std::string first_part;  // what the browser sends at once
  };
  const Case cases[] = {
      {"forty idle, the browser silent at first", 40, 0, ""},
      {"more idle than are kept, before and after a browser that has begun", 150, 60,
       "GET /callback?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Waiting waiting;
    std::vector<platform::LoopbackStream> idle;
    for (int i = 0; i < c.before; ++i) idle.push_back(waiting.connect());
    platform::LoopbackStream browser = waiting.connect();
    ASSERT_TRUE(browser.write_all(c.first_part));
    for (int i = 0; i < c.after; ++i) idle.push_back(waiting.connect());
    std::this_thread::sleep_for(500ms);
    const std::string callback = request(std::string("/callback?state=") + kState + "&code=ok");
    ASSERT_TRUE(browser.write_all(callback.substr(c.first_part.size())));
    EXPECT_EQ(status_of(answer_on(browser)), "HTTP/1.1 200 OK");
    auto code = waiting.outcome();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, "ok");
  }
}

// Forty connections every 50 ms, held open, while the browser connects and waits 0.2 s before
// it sends: the browser's connection is never the one that gives way. Another user's connections
// are closed as they come, so the browser gets in however long their flood has run; our own
// (another program of this user) give way only once they are older than a browser needs.
TEST(SignInCallback, a_flood_of_connections_does_not_crowd_out_a_browser_that_waits) {
  struct Case {
    const char* name;
    bool another_user;
    int rounds_before_the_browser;
  };
  const Case cases[] = {
      {"another user's flood, the browser coming late", true, 12},
      {"this user's flood, the browser among the first", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.another_user && ::geteuid() != 0) continue;  // needs root to play another user
    Waiting waiting;
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    const auto flood = [&] {
      std::vector<platform::LoopbackStream> held;
      for (auto next = Clock::now(); !stop; next += 50ms) {
        for (int i = 0; i < 40 && !stop; ++i) {
          auto stream = platform::connect_loopback(waiting.port, 50ms);
          if (stream) held.push_back(std::move(*stream));
        }
        ++rounds;
        std::this_thread::sleep_until(next + 50ms);
      }
      return true;
    };
    std::thread flooding([&] {
      if (c.another_user)
        platform::tests::on_thread_as(platform::tests::kOtherUser, flood);
      else
        flood();
    });
    while (rounds < c.rounds_before_the_browser) std::this_thread::sleep_for(5ms);
    platform::LoopbackStream browser = waiting.connect();
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(browser.write_all(request(std::string("/callback?state=") + kState + "&code=ok")));
    const std::string answer = answer_on(browser);
    stop = true;
    flooding.join();
    EXPECT_EQ(status_of(answer), "HTTP/1.1 200 OK");
    auto code = waiting.outcome();
    ASSERT_TRUE(code);
    EXPECT_EQ(*code, "ok");
  }
}

TEST(SignInCallback, each_connection_has_its_own_five_seconds) {
  TestClock clock;
  Waiting waiting(60s, &clock);
  // A connection is taken before a later one is read, so once the later one is answered the
  // earlier one's budget has begun.
  platform::LoopbackStream early = waiting.connect();
  ASSERT_EQ(status_of(waiting.visit(request("/favicon.ico"))), "HTTP/1.1 404 Not Found");
  clock.advance(4999ms);
  platform::LoopbackStream late = waiting.connect();
  ASSERT_EQ(status_of(waiting.visit(request("/favicon.ico"))), "HTTP/1.1 404 Not Found");
  ASSERT_TRUE(early.write_all(request("/favicon.ico")));
  EXPECT_EQ(status_of(answer_on(early)), "HTTP/1.1 404 Not Found") << "still within its time";

  clock.advance(4999ms);  // the late one's 5 s have not passed either
  ASSERT_TRUE(late.write_all("GET /fav"));
  clock.advance(2ms);
  EXPECT_EQ(answer_on(late), "") << "closed unanswered once its own time ran out";

  waiting.visit(request(std::string("/callback?state=") + kState + "&code=ok"));
  auto code = waiting.outcome();
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, "ok");
}

TEST(SignInCallback, a_slow_or_endless_line_does_not_delay_cancel) {
  struct Case {
    const char* name;
    std::string sent;
    bool drip;
  };
  const Case cases[] = {
      {"a line of 8 KiB and one byte", "GET /callback?" + std::string(8192 - 13, 'a'), false},
      {"a drip", "GET /callback?state=", true},
      {"nothing yet", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestClock clock;  // still: only the cancel can end the wait
    Waiting waiting(20s, &clock);
    auto peer = platform::connect_loopback(waiting.port, 2s);
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->write_all(c.sent));
    std::atomic<bool> stop{false};
    std::thread dripper([&] {
      while (c.drip && !stop) {
        (void)peer->write_all("a");
        std::this_thread::sleep_for(20ms);
      }
    });
    // The connection and what it sent are in the wait's hands when the cancel comes.
    clock.wait_for_a_whole_round();
    waiting.cancel = true;
    auto outcome = waiting.outcome();
    stop = true;
    dripper.join();
    ASSERT_FALSE(outcome);
    // Its clock stands still, so neither its deadline nor a connection's budget ended it.
    EXPECT_EQ(outcome.error(), "") << "the cancel, not the deadline, ended the wait";
    // The port is free again once the listener is gone.
    { platform::LoopbackListener closed = std::move(waiting.listener); }
    EXPECT_FALSE(platform::connect_loopback(waiting.port, 200ms));
  }
}

TEST(SignInCallback, the_deadline_ends_the_wait_even_after_a_wrong_state) {
  TestClock clock;
  Waiting waiting(600s, &clock);
  EXPECT_EQ(status_of(waiting.visit(request("/callback?state=other&code=abc"))),
            "HTTP/1.1 400 Bad Request");
  clock.advance(600s + 1ms);
  auto outcome = waiting.outcome();
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Signing in took too long. Press Sign in to try again.");
}

}  // namespace
}  // namespace desktopauth
