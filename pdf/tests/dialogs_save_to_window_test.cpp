// The "Save to" window drawn: its title's size, and what stands where a spinner would wait
// for an answer that cannot come.

#include <gtest/gtest.h>

#include "pdf/dialogs/save_to_window.hpp"
#include "pdf/state/app.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace {

using namespace pdf::state;

const ImVec2 save_window_display{1000, 800};
constexpr const char* kSignedOut = "Your Corvel sign in has ended. Sign in again from Home.";

// Opens the window for a signed-in user with calls that drop their sender and send nothing. The
// window therefore stays in its waiting state until a test changes the state by hand.
struct SaveToFrame : ::testing::Test {
  void SetUp() override {
    app.account.user = pdf::cloud::SignedInUser{"ann@a.com", "Ann", {"a", "r", "ann@a.com", "Ann"}};
    app.save_to_calls.matters = [](base::Sender<SaveToReply>, pdf::cloud::Session) {};
    app.save_to_calls.sources = [](base::Sender<SaveToReply>, std::string, pdf::cloud::Session) {};
    open_save_to(app, "Lease.pdf", base::share(std::string_view("%PDF")));
  }

  pdf::state::App app;
  view_testing::FakeShell shell;
  // The draw callback captures this and uses app and shell, so both are declared before the
  // harness and outlive it.
  ui::testing::FrameHarness harness{[this] { pdf::dialogs::save_to_window(app, shell); },
                                    view_testing::sized(save_window_display)};
};

TEST_F(SaveToFrame, the_title_is_drawn_larger_than_the_matter_label) {
  harness.run_frames(2);
  const ui::WidgetRecord* title =
      ui::find_widget("Save Lease.pdf to files", ui::WidgetRole::heading);
  const ui::WidgetRecord* matter = ui::find_widget("Matter", ui::WidgetRole::heading);
  ASSERT_TRUE(title);
  ASSERT_TRUE(matter);
  // 18 / 12.5 is 1.44, so a height ratio from 1.29 to 1.59 passes; the slack leaves room for
  // rounding in the drawn rectangles.
  EXPECT_NEAR(title->rect.height() / matter->rect.height(), 18 / 12.5, 0.15);
}

TEST_F(SaveToFrame, after_a_sign_out_the_sentence_stands_where_the_spinner_was) {
  // The stubbed call delivers no matters, so the list is filled in here before one of them is
  // chosen.
  app.dialogs.save_to->matters = std::vector<Matter>{{"m1", "Smith"}};
  SaveToRequests choose;
  choose.choose_matter = ChosenMatter{"m1", "Smith"};
  apply_save_to_requests(app, choose);
  const char* finding = "Finding where this matter keeps its files";
  harness.run_frames(2);
  EXPECT_TRUE(ui::find_widget(finding, ui::WidgetRole::heading));
  EXPECT_FALSE(ui::find_widget(kSignedOut, ui::WidgetRole::heading));

  // Only the account changes here. The request for sources is still unanswered, so the sentence
  // has to come from the sign in state, not from a reply.
  app.account.user = pdf::cloud::NotSignedIn{};
  harness.run_frames(2);
  EXPECT_FALSE(ui::find_widget(finding, ui::WidgetRole::heading));
  EXPECT_TRUE(ui::find_widget(kSignedOut, ui::WidgetRole::heading));
}

}  // namespace
