// What the frame takes from the sign-in channel and from failed server replies that carry a
// renewed session.

#include <gtest/gtest.h>

#include "pdf/frame/worker_results.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "platform/testing/memory_credentials.hpp"
#include "platform/testing/scripted_dialogs.hpp"

namespace pdf::frame {
namespace {

// Calls take_worker_results directly, with no frame drawn around it. The credential store is
// shared between the fixture and the account, so a test can read back what the account wrote.
struct SignInFrame {
  SignInFrame() {
    app.account.credentials = store;
    hooks.dialogs = &dialogs;
    hooks.save = [](state::App&) { return state::SaveOutcome::not_saved; };
  }
  void run() { take_worker_results(app, window, hooks); }

  state::App app;
  frame_testing::TestWindow window;
  std::shared_ptr<platform::testing::MemoryCredentialStore> store =
      std::make_shared<platform::testing::MemoryCredentialStore>();
  platform::testing::ScriptedDialogs dialogs;
  FrameHooks hooks;
};

// Its second value, "refresh-2", is the one the credential store must hold afterwards.
const cloud::Session kRenewed{"access-2", "refresh-2", "ann@example.com", "Ann"};

TEST(FrameSignInResults, a_failed_reply_still_hands_over_the_renewed_session) {
  SignInFrame frame;
  auto [sender, receiver] = base::channel<cloud::DownloadAnswer>();
  frame.app.jobs.download_rx = std::move(receiver);
  // One failed answer carries both a sentence and a session, and a single pass must use both.
  sender.send(
      cloud::DownloadAnswer{{"sh-1", "Lease.pdf", ""}, cloud::Failed{"Corvel is busy.", kRenewed}});
  frame.run();
  EXPECT_EQ(frame.app.frame.notice, "Corvel is busy.");
  // An ASSERT, because the std::get below would throw if nobody were signed in.
  ASSERT_TRUE(cloud::signed_in(frame.app.account));
  EXPECT_EQ(std::get<cloud::SignedInUser>(frame.app.account.user).session, kRenewed);
  EXPECT_EQ(frame.store->read(cloud::server_base()).value(), "refresh-2");
}

TEST(FrameSignInResults, the_sign_in_outcome_is_taken_once_and_the_channel_dropped) {
  SignInFrame frame;
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  frame.app.account.user = cloud::SigningIn{cancel};
  auto [sender, receiver] = base::channel<cloud::SessionOutcome>();
  frame.app.account.attempt = std::move(receiver);
  // Nothing has been sent yet, so this pass must keep the receiver and ask for another frame
  // within 250 ms. Without that an idle window would not look at the channel again.
  frame.run();
  EXPECT_TRUE(frame.app.account.attempt) << "still waiting";
  EXPECT_TRUE(frame.window.repaint_within(std::chrono::milliseconds(250)));
  sender.send(cloud::NewSession{kRenewed});
  frame.run();
  EXPECT_FALSE(frame.app.account.attempt);
  EXPECT_TRUE(cloud::signed_in(frame.app.account));
  EXPECT_EQ(frame.app.account.generation, 1u);
}

TEST(FrameSignInResults, a_notice_asking_to_sign_in_goes_once_signed_in) {
  // A success clears a notice that asks for a sign-in and leaves other notices alone. A failure
  // keeps the request, since it still holds, and neither its own sentence nor an empty one
  // replaces it.
  struct Case {
    std::string notice;
    cloud::SessionOutcome outcome;
    std::optional<std::string> after;
  };
  const std::string ask = "Sign in to Corvel on Home to make this a Word document.";
  const Case cases[] = {
      {ask, cloud::NewSession{kRenewed}, std::nullopt},
      {"Sign in to Corvel to use this.", cloud::NewSession{kRenewed}, std::nullopt},
      {ask, cloud::Failed{"Signing in took too long. Press Sign in to try again.", std::nullopt},
       ask},
      {ask, cloud::Failed{"", std::nullopt}, ask},
      {"Not saved. The disk is full.", cloud::NewSession{kRenewed}, "Not saved. The disk is full."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.notice);
    SignInFrame frame;
    frame.app.frame.notice = c.notice;
    frame.app.account.user = cloud::SigningIn{std::make_shared<std::atomic<bool>>(false)};
    auto [sender, receiver] = base::channel<cloud::SessionOutcome>();
    frame.app.account.attempt = std::move(receiver);
    // Sent before the pass, so one run both finds the outcome and settles the notice.
    sender.send(c.outcome);
    frame.run();
    EXPECT_EQ(frame.app.frame.notice, c.after);
  }
}

}  // namespace
}  // namespace pdf::frame
