// The confirmation hook installed at start: which answer each way of leaving the box gives.

#include <gtest/gtest.h>

#include "pdf/frame/native_question.hpp"
#include "platform/testing/fake_spawner.hpp"

namespace pdf::frame {
namespace {

// Runs the hook against a fake spawner, so no real zenity is needed. Each case sets one exit code
// and output, then compares the whole answer, including the flag that marks a question as
// unanswered.
TEST(ConfirmHookMapping, buttons_closing_and_a_missing_zenity) {
  struct Case {
    const char* name;
    std::optional<platform::CapturedRun> run;  // none: zenity cannot be started
    state::QuestionAnswer answer;
  };
  // The extra button and Cancel both exit with 1, and only the printed label tells them apart.
  // Pressing the extra button also confirms, so its answer is {true, true}.
  const Case cases[] = {
      {"the confirming button", platform::CapturedRun{0, ""}, {true, false}},
      {"do not ask again", platform::CapturedRun{1, "Do not ask again\n"}, {true, true}},
      {"cancel", platform::CapturedRun{1, ""}, {false, false}},
      // Unanswered: the question is asked again inside the window.
      {"closed with the window button", platform::CapturedRun{5, ""}, {false, false, true}},
      {"zenity is missing", std::nullopt, {false, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::FakeSpawner spawner;
    if (c.run) {
      spawner.queue_run_answer(*c.run);
    } else {
      spawner.fail_with("zenity: not found");
    }
    platform::ZenityDialogs dialogs(spawner);
    state::ConfirmHook ask = [&](const std::string& title, const std::string& text,
                                 const std::string& confirm) {
      return ask_with_native_dialog(dialogs, title, text, confirm);
    };
    EXPECT_EQ(ask("Redacting removes the words for good", "It cannot be put back.", "Redact"),
              c.answer);
    const auto ran = spawner.ran();
    // One run only: neither a refusal nor a failed start is tried again here. The command is
    // recorded even when it could not be started.
    ASSERT_EQ(ran.size(), 1u);
    const auto& argv = ran[0];
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--ok-label=Redact"), argv.end());
    EXPECT_NE(std::find(argv.begin(), argv.end(), "--extra-button=Do not ask again"), argv.end());
  }
}

}  // namespace
}  // namespace pdf::frame
