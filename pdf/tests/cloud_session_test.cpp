// Keeping, renewing and ending the session, on the memory credential store and the fake
// workspace.

#include <gtest/gtest.h>

#include <condition_variable>

#include "base/background.hpp"
#include "pdf/cloud/account.hpp"
#include "pdf/cloud/session.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"
#include "platform/testing/memory_credentials.hpp"

namespace pdf::cloud {
namespace {

using namespace std::chrono_literals;
using platform::testing::MemoryCredentialStore;

// A CloudAccount holds the user, the notice, the generation and a credential store, and these
// tests check that keeping, ending, signing out and cancelling move them together. The start-up
// refresh runs on its own thread and hands its outcome over a channel, while the exchange and
// refresh calls go to FakeWorkspace. The store is keyed by server_base(), so CORVEL_SERVER has to
// be settled before a token is written and stay the same until it is read back. The last test
// covers the text functions behind the user's shown name.
const std::string kKeepFailed =
    "This computer would not keep the sign in. You will be asked again next time.";

// Tests that look into the store pass a refresh token of their own, so a match cannot come from
// the default.
Session session_of(const std::string& email, const std::string& refresh = "r9") {
  return Session{"a9", refresh, email, "Someone"};
}

// The test keeps its own pointer to the store, so it can look at what the account wrote or make
// the store fail midway.
CloudAccount account_on(std::shared_ptr<MemoryCredentialStore> store) {
  CloudAccount account;
  account.credentials = std::move(store);
  return account;
}

// A failed read and an absent token both come back as nullopt, so a test has to clear any failure
// it set before it draws conclusions from this.
std::optional<std::string> stored(MemoryCredentialStore& store) {
  auto read = store.read(server_base());
  return read ? *read : std::nullopt;
}

TEST(CloudSession, keeping_a_session_and_the_generation) {
  // Nothing connects to this address; it only fixes the key under which the store files the token.
  testing::ScopedEnv env("CORVEL_SERVER", "https://corvel.test");
  struct Case {
    const char* name;
    UserState before;
    bool store_refuses;
    std::uint32_t generation;
  };
  const Case cases[] = {
      {"nobody signed in", NotSignedIn{}, false, 1},
      {"while signing in", SigningIn{}, false, 1},
      {"the same e-mail", SignedInUser{"b@c.test", "B", session_of("b@c.test")}, false, 0},
      {"another e-mail", SignedInUser{"B@c.test", "B", session_of("B@c.test")}, false, 1},
      {"a store that refuses", NotSignedIn{}, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<MemoryCredentialStore>();
    if (c.store_refuses) store->fail_with("The keyring is locked.");
    CloudAccount account = account_on(store);
    // The earlier user is set directly, without keep_session, so the store starts empty and the
    // generation starts at its initial value.
    account.user = c.before;
    keep_session(account, session_of("b@c.test", "r-new"));
    EXPECT_EQ(account.generation, c.generation);
    ASSERT_TRUE(signed_in(account));
    EXPECT_EQ(std::get<SignedInUser>(account.user).session.refresh_token, "r-new");
    // A store that refuses does not undo the sign-in: the session lives on in the account, and
    // only the notice tells the user that it will not last.
    EXPECT_EQ(account.notice, c.store_refuses ? std::optional(kKeepFailed) : std::nullopt);
    // The store has to work again before it is read, or stored() would give nullopt whether or not
    // a token had been written.
    store->fail_with(std::nullopt);
    EXPECT_EQ(stored(*store), c.store_refuses ? std::nullopt : std::optional<std::string>("r-new"));
  }
}

// A notice is replaced only by a failure that has words, so "Earlier." survives a new session, a
// sign-out and the empty Failed of a cancel. A failure that carries a renewed session does both
// things: it signs the user in and shows its sentence.
TEST(CloudSession, outcomes_of_a_sign_in_or_the_start_up_refresh) {
  testing::ScopedEnv env("CORVEL_SERVER", "https://corvel.test");
  struct Case {
    const char* name;
    SessionOutcome outcome;
    bool signed_in_after;
    std::optional<std::string> notice;
    std::uint32_t generation;
  };
  const Case cases[] = {
      {"a new session", NewSession{session_of("a@b.test")}, true, "Earlier.", 1},
      {"signed out", SignedOut{}, false, "Earlier.", 0},
      {"a failure", Failed{"Could not reach Corvel.", std::nullopt}, false,
       "Could not reach Corvel.", 0},
      {"a cancel", Failed{}, false, "Earlier.", 0},
      {"a failure with a renewed session", Failed{"Busy.", session_of("a@b.test")}, true, "Busy.",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<MemoryCredentialStore>();
    CloudAccount account = account_on(store);
    account.user = SigningIn{std::make_shared<std::atomic<bool>>(false)};
    account.notice = "Earlier.";
    take_session_outcome(account, c.outcome);
    EXPECT_EQ(signed_in(account), c.signed_in_after);
    EXPECT_FALSE(std::holds_alternative<SigningIn>(account.user));
    EXPECT_EQ(account.notice, c.notice);
    EXPECT_EQ(account.generation, c.generation);
  }
}

// The steps build on one account, so the generation adds up: keeping gives 1, ending 2, keeping
// again 3 and signing out 4. Leaving an account counts as a change just as entering one does.
TEST(CloudSession, ending_signing_out_and_cancelling) {
  testing::FakeWorkspace fake;
  auto store = std::make_shared<MemoryCredentialStore>();
  CloudAccount account = account_on(store);
  keep_session(account, Session{"access-1", "r1", "a@b.test", ""});
  end_session(account);
  EXPECT_FALSE(signed_in(account));
  EXPECT_EQ(account.notice, "Your Corvel sign in has ended. Sign in again to see shared PDFs.");
  EXPECT_EQ(account.generation, 2u);
  EXPECT_EQ(stored(*store), std::nullopt);

  keep_session(account, Session{"access-2", "r2", "a@b.test", ""});
  sign_out_user(account, fake.settings());
  EXPECT_FALSE(signed_in(account));
  EXPECT_EQ(account.notice, std::nullopt);
  EXPECT_EQ(account.generation, 4u);
  EXPECT_EQ(stored(*store), std::nullopt);
  // Signing out changes the account at once and tells the server in the background, so the list
  // below is complete only after this wait.
  base::wait_for_background_work();  // the sign-out's call to the server
  {
    std::lock_guard lock(fake.mutex_);
    // A single entry also shows that end_session sent no such call for "access-1".
    EXPECT_EQ(fake.signed_out_with, (std::vector<std::string>{"Bearer access-2"}));
  }

  // The test holds on to the flag and the sender, so the flag seen as true and the emptied attempt
  // are both the work of cancel_sign_in, not of a channel that closed by itself.
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto [sender, receiver] = base::channel<SessionOutcome>();
  account.attempt = std::move(receiver);
  account.user = SigningIn{cancel};
  cancel_sign_in(account);
  EXPECT_TRUE(cancel->load());
  EXPECT_FALSE(account.attempt);
  EXPECT_TRUE(std::holds_alternative<NotSignedIn>(account.user));
}

// Only a refusal with 401 deletes the stored token. Server faults, unreadable answers and an
// unreachable server leave it in place, so a later start can try it again.
TEST(CloudSession, the_start_up_refresh) {
  struct Case {
    const char* name;
    std::optional<testing::ScriptedAnswer> answer;  // none: nobody listens
    SessionOutcome outcome;
    // True means that the old "r1" is still stored, even after a renewal: refresh_at_start only
    // sends the new session through the channel, and storing "r2" is left to whoever takes the
    // outcome.
    bool token_kept;
  };
  const Case cases[] = {
      {"renewed", testing::ScriptedAnswer{200, testing::session_json("a2", "r2")},
       NewSession{Session{"a2", "r2", "ada@corvel.test", "Ada"}}, true},
      {"refused: deleted, nothing said", testing::ScriptedAnswer{401, R"({"error":"Expired."})"},
       SignedOut{}, false},
      {"a fault with words", testing::ScriptedAnswer{500, R"({"error":"Down."})"},
       Failed{"Down.", std::nullopt}, true},
      {"a fault without words", testing::ScriptedAnswer{502, ""},
       Failed{std::string(kTryAgainLater), std::nullopt}, true},
      {"a name that is null",
       testing::ScriptedAnswer{200, R"({"access_token":"a","refresh_token":"r","name":null})"},
       Failed{std::string(kUnreadableAnswer), std::nullopt}, true},
      {"offline", std::nullopt, Failed{std::string(kNoAnswer), std::nullopt}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::FakeWorkspace fake;
    // Declared after the fake so that its address overrides the fake's, and goes away before the
    // fake does.
    std::optional<testing::ScopedEnv> offline;
    if (c.answer) {
      fake.refresh_answers.push_back(*c.answer);
    } else {
      offline.emplace("CORVEL_SERVER", "https://127.0.0.1:9");
    }
    auto store = std::make_shared<MemoryCredentialStore>();
    // Written after the address is settled, because server_base() is the key that refresh_at_start
    // will look under.
    ASSERT_TRUE(store->write(server_base(), "r1").ok());
    auto [sender, receiver] = base::channel<SessionOutcome>();
    // Joining at once means the outcome has already been sent when try_recv looks, so no waiting
    // is needed.
    std::thread(refresh_at_start, fake.settings(), store, "r1", std::move(sender)).join();
    auto outcome = receiver.try_recv();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, c.outcome);
    EXPECT_EQ(stored(*store), c.token_kept ? std::optional<std::string>("r1") : std::nullopt);
  }
}

TEST(CloudSession, the_session_calls_send_no_secret_on_to_another_server) {
  testing::FakeWorkspace fake;
  // Every call under "/moved" is sent on to the same calls under the fake's other name.
  fake.server().Post("/moved/(.*)", [&fake](const httplib::Request& q, httplib::Response& r) {
    // A 307 asks the client to repeat the same method and body at the new address, so following it
    // would hand over the refresh token, code and verifier. For "/moved/api/desktop-auth/token"
    // the match is "api/desktop-auth/token", a call the fake does answer.
    r.set_redirect(fake.localhost_base() + "/" + q.matches[1].str(), 307);
  });
  testing::ScopedEnv moved("CORVEL_SERVER", fake.base() + "/moved");
  const Failed refused{std::string(kRedirectRefused), std::nullopt};
  // The same refusal comes in two shapes: refresh_session turns it into a Failed outcome,
  // exchange_for_session into an ApiError with status 0.
  EXPECT_EQ(refresh_session(fake.settings(), "secret-refresh"), SessionOutcome(refused));
  auto exchanged = exchange_for_session(fake.settings(), "/api/desktop-auth/token",
                                        nlohmann::json{{"code", "c0de"}, {"verifier", "v3r"}});
  ASSERT_TRUE(std::holds_alternative<ApiError>(exchanged));
  EXPECT_EQ(std::get<ApiError>(exchanged), (ApiError{0, std::string(kRedirectRefused)}));
  // These stay empty only if the redirected calls never arrived, which the returned errors alone
  // would not show.
  EXPECT_TRUE(fake.refreshed_with.empty());
  EXPECT_EQ(fake.exchanged_code, "");
  EXPECT_EQ(fake.verifier, "");
}

// The refused token is deleted only while it is still the stored one. Here the store changes from
// "r-old" to "r-fresh" before the 401 arrives, so an unconditional delete would remove the new
// sign-in.
TEST(CloudSession, a_refused_start_up_refresh_never_deletes_a_sign_in_kept_meanwhile) {
  testing::FakeWorkspace fake;
  fake.refresh_answers.push_back({401, ""});
  auto store = std::make_shared<MemoryCredentialStore>();
  ASSERT_TRUE(store->write(server_base(), "r-old").ok());
  CloudAccount account = account_on(store);
  // The user signs in through the browser while the refresh is still out.
  fake.before_refresh_answer = [&] { keep_session(account, session_of("a@b.test", "r-fresh")); };
  auto [sender, receiver] = base::channel<SessionOutcome>();
  std::thread(refresh_at_start, fake.settings(), store, "r-old", std::move(sender)).join();
  // The outcome is still SignedOut, since it speaks of the old token; only the store is spared.
  EXPECT_EQ(receiver.try_recv(), SessionOutcome(SignedOut{}));
  EXPECT_EQ(stored(*store), "r-fresh");
}

// Both tokens are required. E-mail and name may be absent and become empty, but a wrong type in
// either spoils the whole session. Unknown keys are ignored, while a repeated key is refused.
TEST(CloudSession, the_exchange_reads_the_session_strictly) {
  testing::FakeWorkspace fake;
  struct Case {
    const char* name;
    testing::ScriptedAnswer answer;
    ApiResult<Session> result;
  };
  const Case cases[] = {
      {"all four",
       {200, testing::session_json("a", "r")},
       Session{"a", "r", "ada@corvel.test", "Ada"}},
      {"no e-mail or name",
       {200, R"({"access_token":"a","refresh_token":"r","x":1})"},
       Session{"a", "r", "", ""}},
      {"no refresh token",
       {200, R"({"access_token":"a"})"},
       ApiError{200, std::string(kUnreadableAnswer)}},
      {"a token twice",
       {200, R"({"access_token":"a","refresh_token":"r","access_token":"b"})"},
       ApiError{200, std::string(kUnreadableAnswer)}},
      {"an e-mail that is a number",
       {200, R"({"access_token":"a","refresh_token":"r","email":1})"},
       ApiError{200, std::string(kUnreadableAnswer)}},
      {"a refusal without words", {400, ""}, ApiError{400, ""}},
      {"a refusal with words", {400, R"({"error":"Used."})"}, ApiError{400, "Used."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One fake serves the whole table, so each turn queues one answer for its one call; a leftover
    // would slip into the next case.
    fake.refresh_answers.push_back(c.answer);
    // A refusal without words keeps its empty message here, unlike in read_api_answer, so the
    // caller can choose a sentence that suits the moment.
    EXPECT_EQ(exchange_for_session(fake.settings(), "/api/desktop-auth/refresh",
                                   nlohmann::json{{"refresh_token", "r"}}),
              c.result);
  }
}

// A name wins once its outer blanks are trimmed. Otherwise the part before the @ is split at dots,
// dashes and underscores, empty pieces are dropped and each word is capitalised: "..a__b--@x.test"
// becomes "A B". Without an @ the whole text is used.
TEST(CloudSession, the_name_shown_for_the_user) {
  struct Case {
    const char* email;
    const char* name;
    const char* shown;
  };
  const Case cases[] = {
      {"ada@corvel.test", "  Ada Lovelace \t", "Ada Lovelace"},
      {"mary-jane.watson@x.test", "   ", "Mary Jane Watson"},
      {"..a__b--@x.test", "", "A B"},
      {"@x.test", "", ""},
      {"no.at.sign", "", "No At Sign"},
      {"\xc3\xa9lodie@x.test", "", "\xc3\x89lodie"},
  };
  for (const Case& c : cases) EXPECT_EQ(display_name(c.email, c.name), c.shown) << c.email;

  struct Word {
    const char* word;
    const char* capitalised;
  };
  // Only the first character changes, and it may become two: a sharp s turns into "SS". Text that
  // is not UTF-8 comes back unchanged. Some literals are split because a hex escape takes in every
  // hex digit that follows, so an "e" or "ab" right after it would become part of the escape.
  const Word words[] = {{"", ""},
                        {"ada", "Ada"},
                        {"Ada", "Ada"},
                        {"\xc3\x9f"
                         "e",
                         "SSe"},
                        {"\xc3\xa9t\xc3\xa9", "\xc3\x89t\xc3\xa9"},
                        {"1st", "1st"},
                        {"iOS", "IOS"},
                        {"\xff"
                         "ab",
                         "\xff"
                         "ab"}};
  for (const Word& w : words) EXPECT_EQ(capitalise_word(w.word), w.capitalised) << w.word;
}

}  // namespace
}  // namespace pdf::cloud
