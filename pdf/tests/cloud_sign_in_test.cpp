// The browser sign-in end to end: a scripted browser follows the sign-in address to the fake
// workspace, which sends it back to the app's loopback callback. And no secret of a sign-in,
// refresh or retried call ends up anywhere it could be read.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/testing/temp_dir.hpp"
#include "pdf/cloud/browser_sign_in.hpp"
#include "pdf/cloud/retry.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/memory_credentials.hpp"

namespace pdf::cloud {
namespace {

using namespace std::chrono_literals;

// Each test starts a sign-in on an account and store of its own, against its own fake workspace.
// run() starts the attempt and waits for its outcome, but the account stays in SigningIn until the
// test passes that outcome to take_session_outcome. BrowserSpawner plays the whole round trip,
// while FakeSpawner only records or refuses the launch, for tests that need a browser that fails
// or never returns. The fake is declared first, so it outlives the account that talks to it.
struct SignIn {
  testing::FakeWorkspace fake;
  std::shared_ptr<platform::testing::MemoryCredentialStore> store =
      std::make_shared<platform::testing::MemoryCredentialStore>();
  CloudAccount account;
  SignIn() { account.credentials = store; }

  SessionOutcome run(platform::ProcessSpawner& spawner) {
    start_browser_sign_in(account, fake.settings(), spawner);
    EXPECT_TRUE(account.attempt);
    EXPECT_TRUE(std::holds_alternative<SigningIn>(account.user));
    if (!account.attempt) return Failed{"no attempt", std::nullopt};
    auto outcome = account.attempt->recv_for(15s);
    EXPECT_TRUE(outcome);
    return outcome.value_or(Failed{"no outcome", std::nullopt});
  }
};

TEST(CloudSignIn, through_the_browser_to_a_kept_session) {
  SignIn sign_in;
  testing::BrowserSpawner browser(sign_in.fake.settings());
  SessionOutcome outcome = sign_in.run(browser);
  EXPECT_EQ(outcome, SessionOutcome(NewSession{Session{"a1", "r1", "ada@corvel.test", "Ada"}}));

  // The fake fills these fields while serving requests on its own side, so they are read under its
  // mutex.
  std::lock_guard lock(sign_in.fake.mutex_);
  const auto& query = sign_in.fake.sign_in_query;
  auto param = [&](const char* key) {
    auto found = query.find(key);
    // A parameter that was not sent gives a text that fails each check below: it has 6 characters,
    // not 32 or 43, and stoi throws on it.
    return found == query.end() ? std::string("(none)") : found->second;
  };
  EXPECT_EQ(param("app"), "pdf");
  EXPECT_GT(std::stoi(param("port")), 0);
  EXPECT_EQ(param("state").size(), 32u);
  EXPECT_EQ(param("challenge").size(), 43u);
  ASSERT_EQ(browser.opened.size(), 1u);
  // The check also fixes the order of the parameters, with app first and port second.
  EXPECT_TRUE(browser.opened[0].starts_with(sign_in.fake.base() + "/auth/desktop?app=pdf&port="));
  EXPECT_EQ(sign_in.fake.exchanged_code, "def") << "the last code of the callback";
  EXPECT_EQ(sign_in.fake.verifier.size(), 43u);
  EXPECT_FALSE(sign_in.fake.token_had_auth);
  // The 404 for the icon does not end the wait: the listener goes on and still takes the callback
  // that follows.
  EXPECT_EQ(browser.callback_statuses, (std::vector<int>{404, 200})) << "site icon, then callback";

  // The outcome alone changes nothing in the account; this step signs the user in and puts the
  // refresh token in the store.
  take_session_outcome(sign_in.account, outcome);
  EXPECT_TRUE(signed_in(sign_in.account));
  EXPECT_EQ(sign_in.store->read(server_base()).value(), "r1");
}

// Covers failures after the browser has come back: a bad callback, a refused exchange and an
// unreadable session. Each must reach the notice word for word and leave nobody signed in.
TEST(CloudSignIn, each_way_an_attempt_fails_has_its_sentence) {
  struct Case {
    const char* name;
    // Builds the callback's query from the state it is given; a null one keeps the fake's own,
    // which carries a usable code.
    std::function<std::string(const std::string&)> query;
    testing::ScriptedAnswer token;
    std::string sentence;
  };
  // The full-stop case is paired with a good session answer, so its failure can come only from the
  // check on the code. A refused exchange shows the server's words if there are any, and otherwise
  // the sign-in's own sentence about expiry.
  const Case cases[] = {
      {"a code with a full stop",
       [](const std::string& s) { return "state=" + s + "&code=a.b"; },
       {200, testing::session_json("a", "r")},
       "The browser did not send a sign in code. Start again from the app."},
      {"an exchange refused without words",
       nullptr,
       {400, ""},
       "That sign in has expired. Press Sign in to try again."},
      {"an exchange refused with words",
       nullptr,
       {400, R"({"error":"Used already."})"},
       "Used already."},
      {"an unreadable session",
       nullptr,
       {200, R"({"access_token":"a"})"},
       "Corvel sent an answer this app could not read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SignIn sign_in;
    if (c.query) sign_in.fake.callback_query = c.query;
    sign_in.fake.token_answer = c.token;
    testing::BrowserSpawner browser(sign_in.fake.settings());
    SessionOutcome outcome = sign_in.run(browser);
    EXPECT_EQ(outcome, SessionOutcome(Failed{c.sentence, std::nullopt}));
    take_session_outcome(sign_in.account, outcome);
    EXPECT_EQ(sign_in.account.notice, c.sentence);
    EXPECT_TRUE(std::holds_alternative<NotSignedIn>(sign_in.account.user));
  }
}

// A launch that fails is settled before start_browser_sign_in returns: the notice is replaced and
// no attempt is left, so there is no outcome to wait for.
TEST(CloudSignIn, a_browser_that_does_not_open) {
  SignIn sign_in;
  platform::testing::FakeSpawner spawner;
  spawner.fail_with("xdg-open is missing.");
  sign_in.account.notice = "Earlier.";
  start_browser_sign_in(sign_in.account, sign_in.fake.settings(), spawner);
  EXPECT_EQ(sign_in.account.notice, "Your browser did not open. Try again.");
  EXPECT_FALSE(sign_in.account.attempt);
  EXPECT_TRUE(std::holds_alternative<NotSignedIn>(sign_in.account.user));
}

// A base the client calls would refuse is refused before the browser is sent to it.
TEST(CloudSignIn, a_server_base_that_is_not_https_never_reaches_the_browser) {
  // The list covers plain http in both letter cases, another scheme and a text with no scheme at
  // all.
  for (const char* base : {"http://127.0.0.1:9", "HTTP://app.corvel.example", "ftp://x", "x"}) {
    SCOPED_TRACE(base);
    SignIn sign_in;
    // Comes after SignIn, whose fake has already pointed the app at itself; in the other order the
    // fake's address would win.
    testing::ScopedEnv server("CORVEL_SERVER", base);
    platform::testing::FakeSpawner spawner;
    start_browser_sign_in(sign_in.account, sign_in.fake.settings(), spawner);
    EXPECT_EQ(sign_in.account.notice,
              "Could not reach Corvel. Check the connection and try again.");
    EXPECT_TRUE(spawner.spawned().empty());
    EXPECT_FALSE(sign_in.account.attempt);
    EXPECT_TRUE(std::holds_alternative<NotSignedIn>(sign_in.account.user));
  }
  SignIn sign_in;
  testing::ScopedEnv server("CORVEL_SERVER", "HTTPS://app.corvel.example");
  platform::testing::FakeSpawner spawner;
  start_browser_sign_in(sign_in.account, sign_in.fake.settings(), spawner);
  EXPECT_EQ(spawner.spawned().size(), 1u) << "the scheme's letter case does not matter";
  // This attempt was accepted and is still waiting for its callback, so it is ended here instead
  // of being left to run.
  cancel_sign_in(sign_in.account);
}

TEST(CloudSignIn, cancel_frees_the_port_at_once) {
  // The wait's clock stands still, so neither the sign-in's deadline nor a connection's budget
  // can end it: only the cancel can. It counts its reads to tell when a connection was taken.
  auto reads = std::make_shared<std::atomic<int>>(0);
  const auto still = std::chrono::steady_clock::now();
  desktopauth::CallbackTimings timings;
  // The counter is shared and atomic because the waiting thread calls this clock while the test
  // reads the count.
  timings.now = [reads, still] {
    ++*reads;
    return still;
  };
  SignIn sign_in;
  platform::testing::FakeSpawner spawner;  // a browser that never comes back
  start_browser_sign_in(sign_in.account, sign_in.fake.settings(), spawner, timings);
  ASSERT_EQ(spawner.spawned().size(), 1u);
  ASSERT_TRUE(sign_in.account.attempt);
  // Taken out of the account first, because cancel_sign_in drops the attempt and the receiver
  // would go with it, leaving no way to see how the wait ended.
  base::Receiver<SessionOutcome> outcome = std::move(*sign_in.account.attempt);
  const std::string address = spawner.spawned()[0].back();
  // Skips the five characters of "port="; stoi then stops at the first character that is not a
  // digit, so "port=4123&x" would give 4123.
  const std::size_t at = address.find("port=") + 5;
  const auto port = static_cast<std::uint16_t>(std::stoi(address.substr(at)));
  // Holding a silent connection open makes this the harder case: the cancel has to end a wait that
  // is busy with a connection, not just one that is idle.
  auto waiting = platform::connect_loopback(port, 1s);  // a connection that never speaks
  ASSERT_TRUE(waiting);
  // The wait reads its clock at the top of each round and once for each connection it takes:
  // three reads on, it has gone round whole since the connection came.
  const int from = reads->load();
  while (reads->load() < from + 3) std::this_thread::sleep_for(1ms);
  cancel_sign_in(sign_in.account);
  // The port is closed before the outcome is sent; a wait the cancel did not end is caught by
  // the hang watch.
  EXPECT_EQ(outcome.recv(), SessionOutcome(Failed{"", std::nullopt}));
  // Means something only after the outcome has been received, since that is what shows the
  // listener to be gone.
  EXPECT_FALSE(platform::connect_loopback(port, 200ms));
  // A cancel is the user's own doing, so its sentence is empty and nothing is shown.
  EXPECT_FALSE(sign_in.account.notice);
}

// Every regular file below the folder, read whole.
std::string all_files_below(const std::filesystem::path& folder) {
  std::string contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    // Stream buffer iterators keep blanks and line ends, which formatted reading would skip, so
    // the search sees the bytes as they were written.
    contents += std::string(std::istreambuf_iterator<char>(in), {});
  }
  return contents;
}

// Each secret has its own mark, so a hit names the one that leaked. The sign-in yields the first
// pair of tokens, the list call's 401 brings the second pair through a refresh, and the 503 makes
// the retry fail while it carries the renewed session.
TEST(CloudSignIn, no_secret_is_written_printed_or_shown) {
  const base::testing::TempDir temp_dir("corvel-home");
  const std::filesystem::path& home = temp_dir.path();
  // Set before anything runs, so that files written below the home folder land where
  // all_files_below will look.
  testing::ScopedEnv home_env("HOME", home.string());
  SignIn sign_in;
  sign_in.fake.callback_query = [](const std::string& s) {
    return "state=" + s + "&code=CODEMARK1";
  };
  sign_in.fake.token_answer = {200, testing::session_json("ACCESSMARK1", "REFRESHMARK1")};
  sign_in.fake.refresh_answers = {{200, testing::session_json("ACCESSMARK2", "REFRESHMARK2")}};
  sign_in.fake.list_answers = {{401, ""}, {503, ""}};

  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  // Capturing has already begun, so output from the sign-in and the retried call is searched along
  // with the printed values.
  testing::BrowserSpawner browser(sign_in.fake.settings());
  SessionOutcome outcome = sign_in.run(browser);
  const std::string printed_outcome = ::testing::PrintToString(outcome);
  take_session_outcome(sign_in.account, outcome);
  ASSERT_TRUE(signed_in(sign_in.account));
  const Session held = std::get<SignedInUser>(sign_in.account.user).session;
  CloudReply<nlohmann::json> reply = run_with_refresh<nlohmann::json>(
      held,
      [&](const std::string& token) {
        return get_json(sign_in.fake.settings(), token, "/api/pdf-editor/list");
      },
      refresh_with(sign_in.fake.settings()));
  ASSERT_TRUE(std::holds_alternative<Failed>(reply));
  // Failed is also a session outcome, so the renewed session inside it is kept by the same path as
  // a fresh sign-in.
  take_session_outcome(sign_in.account, std::get<Failed>(reply));
  auto [sender, receiver] = base::channel<SessionOutcome>();
  // Built by hand and never started: it exists only to be printed, with known marks for the state
  // and verifier.
  SignInAttempt attempt{std::move(sender), platform::LoopbackListener::open().value(),
                        "STATEMARK1",      "VERIFIERMARK1",
                        nullptr,           {},
                        kSignInWait,       {}};
  std::string printed = printed_outcome + ::testing::PrintToString(reply) +
                        ::testing::PrintToString(sign_in.account) +
                        ::testing::PrintToString(sign_in.account.user) +
                        ::testing::PrintToString(held) + ::testing::PrintToString(attempt) +
                        ::testing::PrintToString(Done<int>{1, held});
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> secrets = {"CODEMARK1",    "ACCESSMARK1", "REFRESHMARK1", "ACCESSMARK2",
                                      "REFRESHMARK2", "STATEMARK1",  "VERIFIERMARK1"};
  {
    std::lock_guard lock(sign_in.fake.mutex_);
    // The real attempt made its own verifier and state, so they are taken from what the fake
    // received and searched for as well.
    secrets.push_back(sign_in.fake.verifier);
    secrets.push_back(sign_in.fake.sign_in_query.find("state")->second);
  }
  const std::string files = all_files_below(home);
  const std::string notice = sign_in.account.notice.value_or("");
  for (const std::string& secret : secrets) {
    SCOPED_TRACE(secret);
    // Searching for an empty text succeeds at position 0, so an empty secret would fail every
    // check below and hide the real cause.
    ASSERT_FALSE(secret.empty());
    EXPECT_EQ(files.find(secret), std::string::npos);
    EXPECT_EQ(out.find(secret), std::string::npos);
    EXPECT_EQ(err.find(secret), std::string::npos);
    EXPECT_EQ(notice.find(secret), std::string::npos);
    EXPECT_EQ(printed.find(secret), std::string::npos) << printed;
  }
  // The renewed token was kept even though the retried call failed.
  EXPECT_EQ(sign_in.store->read(server_base()).value(), "REFRESHMARK2");
}

}  // namespace
}  // namespace pdf::cloud
