/*
 * Checks how dialog requests become zenity command lines and how exit codes and output become
 * answers, without showing a window. Each zenity case that expects a run queues its result in a
 * fake spawner, calls the dialog and compares the answer or the recorded arguments. Results are
 * handed out first in, first out, so they must be queued in the order of the calls. The output
 * carries chosen paths or the label of an extra button, and the exit code tells accepting,
 * cancelling and failing apart. The last case covers the scripted dialogs, which need no zenity at
 * all.
 */
#include "platform/dialogs.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

const FileFilter PDF_FILTER{"PDF document", {"pdf"}};

TEST(ZenityDialogs, open_file_asks_with_filters_in_any_letter_case) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  // The line break after the path is zenity's own and must not end up in the returned path.
  spawner.queue_run_answer({0, "/home/ann/Brief.pdf\n"});
  OpenFileRequest request{
      "Open", fs::path("/home/ann"), {{"XFDF or FDF", {"xfdf", "fdf", "xml"}}, PDF_FILTER}};
  EXPECT_EQ(dialogs.open_file(request), fs::path("/home/ann/Brief.pdf"));
  // The folder gains a trailing slash, so zenity opens it instead of selecting "ann" inside /home.
  // Glob patterns tell upper from lower case, so each letter becomes a bracket pair: pdf turns
  // into *.[pP][dD][fF]. Extensions of one filter share an option, separated by spaces.
  EXPECT_EQ(spawner.ran().at(0),
            (Args{"zenity", "--file-selection", "--title=Open", "--filename=/home/ann/",
                  "--file-filter=XFDF or FDF | *.[xX][fF][dD][fF] *.[fF][dD][fF] *.[xX][mM][lL]",
                  "--file-filter=PDF document | *.[pP][dD][fF]"}));
}

TEST(ZenityDialogs, open_files_gives_every_chosen_path) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  spawner.queue_run_answer({0, "/a/one.pdf\n/b/two words.pdf\n"});
  EXPECT_EQ(dialogs.open_files({"Open", fs::path("/a"), {PDF_FILTER}}),
            (std::vector<fs::path>{"/a/one.pdf", "/b/two words.pdf"}));
  // Zenity joins several paths with a bar unless told otherwise. With a line break as separator,
  // the path holding a space stays one entry.
  EXPECT_EQ(spawner.ran().at(0),
            (Args{"zenity", "--file-selection", "--title=Open", "--filename=/a/",
                  "--file-filter=PDF document | *.[pP][dD][fF]", "--multiple", "--separator=\n"}));
}

// Asked without a title or a folder, zenity would show its own name over an empty Recent.
TEST(ZenityDialogs, a_dialog_without_title_or_folder_carries_the_programs_and_starts_at_home) {
  const char* home = std::getenv("HOME");
  // The value is copied because the setenv below may invalidate what getenv returned. The pointer
  // itself is used later only to tell whether HOME was set.
  const std::string kept = home ? home : "";
  setenv("HOME", "/home/ann", 1);
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  spawner.queue_run_answer({0, "/home/ann/Brief.pdf\n"});
  spawner.queue_run_answer({0, "/home/ann/out\n"});
  (void)dialogs.open_file({"", std::nullopt, {PDF_FILTER}});
  (void)dialogs.choose_folder({"", std::nullopt});
  EXPECT_EQ(spawner.ran().at(0),
            (Args{"zenity", "--file-selection", "--title=Corvel PDF", "--filename=/home/ann/",
                  "--file-filter=PDF document | *.[pP][dD][fF]"}));
  EXPECT_EQ(spawner.ran().at(1), (Args{"zenity", "--file-selection", "--title=Corvel PDF",
                                       "--filename=/home/ann/", "--directory"}));
  // A HOME that was not set is removed again, since leaving it as an empty string would be a
  // different environment for later tests.
  if (home)
    setenv("HOME", kept.c_str(), 1);
  else
    unsetenv("HOME");
}

TEST(ZenityDialogs, save_file_suggests_the_name_in_the_folder) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  spawner.queue_run_answer({0, "/home/ann/Brief 2.pdf\n"});
  spawner.queue_run_answer({0, "/home/ann/Brief.xfdf\n"});
  // The user can change the suggested name: the result is the path zenity printed, "Brief 2.pdf",
  // not the suggestion "Brief 1-3.pdf".
  EXPECT_EQ(dialogs.save_file({"", fs::path("/home/ann"), "Brief 1-3.pdf", {PDF_FILTER}}),
            fs::path("/home/ann/Brief 2.pdf"));
  // Without a folder, a save passes the bare name, unlike open_file and choose_folder, which fall
  // back to the home folder.
  EXPECT_EQ(dialogs.save_file({"", std::nullopt, "Brief.xfdf", {{"XFDF", {"xfdf"}}}}),
            fs::path("/home/ann/Brief.xfdf"));
  EXPECT_EQ(
      spawner.ran(),
      (std::vector<Args>{
          {"zenity", "--file-selection", "--title=Corvel PDF", "--filename=/home/ann/Brief 1-3.pdf",
           "--file-filter=PDF document | *.[pP][dD][fF]", "--save", "--confirm-overwrite"},
          {"zenity", "--file-selection", "--title=Corvel PDF", "--filename=Brief.xfdf",
           "--file-filter=XFDF | *.[xX][fF][dD][fF]", "--save", "--confirm-overwrite"}}));
}

TEST(ZenityDialogs, choose_folder_asks_for_a_directory) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  spawner.queue_run_answer({0, "/home/ann/out\n"});
  EXPECT_EQ(dialogs.choose_folder({"Choose a folder for the files", fs::path("/home/ann")}),
            fs::path("/home/ann/out"));
  // A folder request has no filters; --directory makes the same file chooser pick folders.
  EXPECT_EQ(spawner.ran().at(0),
            (Args{"zenity", "--file-selection", "--title=Choose a folder for the files",
                  "--filename=/home/ann/", "--directory"}));
}

TEST(ZenityDialogs, cancelled_or_failed_file_dialogs_give_nothing_and_a_failure_says_why) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  // Exit code 1 means cancelled. The two results with it go to open_file and open_files, and the
  // one with 255 goes to save_file.
  spawner.queue_run_answer({1, ""});
  spawner.queue_run_answer({1, ""});
  // Output that comes with a failing code must be ignored, so this path may not be returned.
  spawner.queue_run_answer({255, "/half/written\n"});
  EXPECT_EQ(dialogs.open_file({}), std::nullopt);
  EXPECT_TRUE(dialogs.open_files({}).empty());
  EXPECT_EQ(dialogs.take_failure(), std::nullopt) << "cancelling is no failure";
  EXPECT_EQ(dialogs.save_file({}), std::nullopt);
  EXPECT_EQ(dialogs.take_failure(),
            "The file dialog could not be shown: zenity stopped with code 255.");
  EXPECT_EQ(dialogs.take_failure(), std::nullopt) << "said once";
  spawner.fail_with("Could not start zenity: No such file or directory.");
  EXPECT_EQ(dialogs.choose_folder({}), std::nullopt);
  // The spawner's own sentence is replaced by one that tells the user how to get zenity.
  EXPECT_EQ(dialogs.take_failure(),
            "No file dialog can be shown because zenity is not installed. Install it with "
            "\"sudo apt install zenity\", then try again.");
}

TEST(ZenityDialogs, message_box_asks_with_the_buttons_and_shows_text_as_given) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  // The text holds tags and a backslash followed by an n, and both must reach zenity unchanged.
  // With --no-markup the tags are shown as plain characters.
  MessageRequest request{MessageLevel::info,
                         "Corvel PDF",
                         "Save the changes to <b>C:\\new\\a.pdf</b>?",
                         {"Save", "Don't save", "Cancel"}};
  dialogs.message(request);
  // The first button becomes the OK label, the last the cancel label and the middle one an extra
  // button, so the arguments come in a different order from the buttons.
  EXPECT_EQ(
      spawner.ran().at(0),
      (Args{"zenity", "--question", "--title=Corvel PDF", "--no-markup",
            "--icon-name=dialog-information", "--text=Save the changes to <b>C:\\new\\a.pdf</b>?",
            "--ok-label=Save", "--cancel-label=Cancel", "--extra-button=Don't save"}));
}

TEST(ZenityDialogs, message_box_answers_which_button_was_pressed) {
  struct Case {
    std::vector<std::string> buttons;
    CapturedRun run;
    std::optional<std::size_t> pressed;
  };
  const std::vector<std::string> three{"Save", "Don't save", "Cancel"};
  const std::vector<std::string> two{"Discard", "Keep editing"};
  // Zenity ends with 0 for OK, and with 1 both for cancel and for an extra button, so only the
  // printed label tells those two apart. With three buttons, 1 with "Don't save" is index 1 and 1
  // without output is the last index, 2. With two buttons, 1 is index 1. Other codes name no
  // button.
  const Case cases[] = {
      {three, {0, ""}, 0},
      {three, {1, "Don't save\n"}, 1},
      {three, {1, ""}, 2},  // Cancel, or the box closed
      {two, {0, ""}, 0},
      {two, {1, ""}, 1},
      {two, {5, ""}, std::nullopt},
      {two, {255, ""}, std::nullopt},
  };
  for (const Case& c : cases) {
    testing::FakeSpawner spawner;
    ZenityDialogs dialogs(spawner);
    spawner.queue_run_answer(c.run);
    EXPECT_EQ(dialogs.message({MessageLevel::warning, "", "?", c.buttons}), c.pressed)
        << c.run.exit_code << " " << c.run.output;
  }
}

TEST(ZenityDialogs, message_box_needs_two_or_three_buttons) {
  testing::FakeSpawner spawner;
  ZenityDialogs dialogs(spawner);
  // One button leaves none for the cancel label, and four would leave two in the middle. Both are
  // refused before zenity is run, which the empty record shows.
  EXPECT_EQ(dialogs.message({MessageLevel::error, "", "?", {"OK"}}), std::nullopt);
  EXPECT_EQ(dialogs.message({MessageLevel::error, "", "?", {"A", "B", "C", "D"}}), std::nullopt);
  EXPECT_TRUE(spawner.ran().empty());
}

TEST(ScriptedDialogs, answers_from_its_queue_and_records_the_questions) {
  testing::ScriptedDialogs dialogs;
  dialogs.queue(testing::DialogAnswer::path("/a.pdf"));
  dialogs.queue(testing::DialogAnswer::pressed(1));
  // Written out as paths and button, because the helpers of DialogAnswer make answers with at most
  // one path.
  dialogs.queue({{"/x.pdf", "/y.pdf"}, std::nullopt});

  OpenFileRequest open{"", std::nullopt, {PDF_FILTER}};
  MessageRequest question{MessageLevel::info, "Corvel PDF", "Save?", {"Save", "No", "Cancel"}};
  EXPECT_EQ(dialogs.open_file(open), fs::path("/a.pdf"));
  EXPECT_EQ(dialogs.message(question), 1u);
  EXPECT_EQ(dialogs.open_files(open), (std::vector<fs::path>{"/x.pdf", "/y.pdf"}));
  // Three answers were queued, so this fourth question finds none and raises the unanswered count
  // from 0 to 1.
  EXPECT_EQ(dialogs.save_file({}), std::nullopt);
  EXPECT_EQ(dialogs.unanswered(), 1u);

  using testing::AskedDialog;
  using testing::DialogKind;
  // Whole requests are compared, not just kinds. The unanswered save is in the record too, because
  // a question is recorded before the queue is looked at.
  EXPECT_EQ(dialogs.asked(),
            (std::vector<AskedDialog>{{DialogKind::open_file, open},
                                      {DialogKind::message, question},
                                      {DialogKind::open_files, open},
                                      {DialogKind::save_file, SaveFileRequest{}}}));
}

}  // namespace
}  // namespace platform
