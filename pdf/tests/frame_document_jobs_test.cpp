/*
 * Drives a window frame by frame while workers open, save and copy PDFs, and checks what the user
 * sees during and after each job. A test starts a job through the state functions and draws frames
 * so that its answer is taken, then looks at the status text, the notice, the document and the
 * files on disk. Where a test must act in the middle of a job, a gate holds the worker; it has to
 * be in place before the job starts. The search tests at the end use the application state alone.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pdf/frame/update.hpp"
#include "pdf/panels/find_bar.hpp"
#include "pdf/panels/manage_pages_files.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/file_actions.hpp"
#include "pdf/state/handed_saves.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/open_gate.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/held_workers.hpp"
#include "pdf/tests/home_test_support.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "platform/files.hpp"
#include "platform/testing/fake_spawner.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::frame {
namespace {

namespace fs = std::filesystem;

// A window on the frame harness that counts the frames it drew.
struct JobsWindow {
  JobsWindow()
      : harness([this] {
          update(app, window, hooks);
          ++frames;
        }) {
    app.jobs.update.emplace();
  }
  bool shows(const std::string& label) {
    // The widget lookup is made after choosing this window's context, so it does not depend on
    // which context was used last.
    ImGui::SetCurrentContext(harness.context());
    return ui::find_widget(label) != nullptr;
  }
  // Frames until `done` holds, the workers answering meanwhile; false when it never did.
  template <class Done>
  bool frames_until(Done done) {
    // Gives up after 4000 rounds of 5 ms, at least 20 seconds. The condition is tested before each
    // frame and once more at the end, so one that comes true on the last frame still counts.
    for (int i = 0; i < 4000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      harness.run_frames(1);
    }
    return done();
  }

  home_testing::ConfigFolder config;
  state::App app;
  frame_testing::TestWindow window;
  FrameHooks hooks;
  // Built after the app, the window and the hooks, which its callback uses, and so destroyed
  // before them.
  ui::testing::FrameHarness harness;
  int frames = 0;
};

// Writes a PDF with the given number of numbered pages and returns its path, so the call can stand
// where the path is needed. The write gives a true value on failure, hence EXPECT_FALSE.
fs::path write_pdf(const fs::path& path, int pages) {
  EXPECT_FALSE(platform::write_file_atomically(
      path, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages))));
  return path;
}

pdfedit::MarkKind text_box(const char* words) {
  return pdfedit::TextBox{
      {pdfedit::TextRun{words, false, false, false, {}, {}}}, 12, pdfedit::Helvetica{}};
}

TEST(FrameOpen, a_file_no_reader_can_open_is_refused_with_its_sentence_while_the_window_draws) {
  JobsWindow w;
  // qpdf's fuzz input took its recovery 20 s and more, MuPDF's 0.1 s, before both refused it.
  const fs::path slow =
      pdfedit::testing::source_dir() / ".." / "shared" / "slow" / "qpdf-fuzz-69977d.pdf";
  std::vector<fs::path> files{w.config.dir / "Garbled.pdf"};
  ASSERT_FALSE(platform::write_file_atomically(files.front(), base::Bytes(4000, 'x')));
  // The slow file is used only where it is on disk; without it, the garbled file alone tests the
  // refusal.
  if (fs::exists(slow)) files.push_back(slow);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    w.harness.run_frames(1);
    state::open_file(w.app, file);
    EXPECT_EQ(w.app.ribbon.status_text, "Opening " + file.filename().string() + "…");
    const int before = w.frames;
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.opening; }));
    // At least one frame was drawn between the start of the opening and its end, so the reading
    // did not block the window.
    EXPECT_GT(w.frames, before);
    EXPECT_EQ(w.app.frame.notice,
              file.filename().string() +
                  " could not be opened. This is not a PDF, or it is damaged or "
                  "password protected.");
    EXPECT_FALSE(w.app.document);
    EXPECT_TRUE(w.app.ribbon.status_text.empty());
    // A refused file leaves nothing behind: no document, no status text and no page pictures.
    EXPECT_TRUE(w.app.render.page_textures.empty());
  }
}

TEST(FrameOpen, the_window_keeps_drawing_while_a_file_opens_and_cancel_keeps_nothing) {
  JobsWindow w;
  const fs::path file = write_pdf(w.config.dir / "Lease.pdf", 3);
  std::function<void()> gate;
  // HeldWorkers fills in the gate, so it is built before the gate is handed over; an empty
  // function would hold nobody.
  frame_testing::HeldWorkers held(gate);
  state::set_open_worker_gate(gate);
  // The gate is set without naming an app, so it would reach into later tests. This clears it
  // however the test ends, and before held is destroyed.
  struct Ungate {
    ~Ungate() { state::set_open_worker_gate({}); }
  } ungate;
  w.harness.run_frames(1);
  state::open_file(w.app, file);
  const int before = w.frames;
  w.harness.run_frames(30);
  // The worker is still held, so all thirty frames were drawn with the file unread.
  EXPECT_EQ(w.frames, before + 30);
  ASSERT_TRUE(w.app.jobs.opening);
  EXPECT_EQ(w.app.ribbon.status_text, "Opening Lease.pdf…");
  EXPECT_FALSE(w.app.document);

  // A weak pointer to the stop flag shows when the worker is done, because it expires once the
  // last owner lets go. It has to be taken before Cancel, which clears the opening job.
  const std::weak_ptr<std::atomic<bool>> worker = w.app.jobs.opening->stop.watched();
  ASSERT_TRUE(w.harness.click_widget("Cancel"));
  w.harness.run_frames(1);
  EXPECT_FALSE(w.app.jobs.opening);
  EXPECT_FALSE(w.app.document);
  EXPECT_FALSE(w.app.frame.notice);
  EXPECT_TRUE(w.app.ribbon.status_text.empty());
  EXPECT_FALSE(w.shows("Cancel"));
  // The worker goes on once let go, and its answer goes nowhere.
  held.let_go();
  // Frames go on while the worker finishes, so a late answer would have its chance to be taken by
  // mistake.
  while (!worker.expired()) {
    std::this_thread::yield();
    w.harness.run_frames(1);
  }
  w.harness.run_frames(2);
  EXPECT_FALSE(w.app.document);
  EXPECT_FALSE(w.app.frame.notice);
  EXPECT_TRUE(w.app.render.page_textures.empty());
}

TEST(FrameOpen, the_document_appears_when_read_and_a_second_open_replaces_the_first) {
  JobsWindow w;
  const fs::path first = write_pdf(w.config.dir / "First.pdf", 2);
  const fs::path second = write_pdf(w.config.dir / "Second.pdf", 3);
  w.harness.run_frames(1);
  // Both openings start with no frame between them, so the first answer cannot be taken before the
  // second request replaces it.
  state::open_file(w.app, first);
  state::open_file(w.app, second);
  EXPECT_EQ(w.app.ribbon.status_text, "Opening Second.pdf…");
  ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.opening; }));
  ASSERT_TRUE(w.app.document);
  EXPECT_EQ(w.app.document->name, "Second.pdf");
  // The first file has two pages and the second three, so the count shows that the contents, and
  // not just the name, are the second's.
  EXPECT_EQ(w.app.document->pages.size(), 3u);
  EXPECT_FALSE(w.app.frame.notice);
  EXPECT_TRUE(w.app.ribbon.status_text.empty());
}

TEST(FrameOpen, a_file_read_while_the_open_document_was_changed_leaves_it) {
  JobsWindow w;
  w.app.document = frame_testing::test_document();
  frame_testing::change(*w.app.document);
  state::open_file(w.app, write_pdf(w.config.dir / "Other.pdf", 1));
  // The answer is taken by a direct call, with no frame drawn. The document has changes by then,
  // so the new file is turned away with a notice.
  state::take_opened_file(w.app, true);
  ASSERT_TRUE(w.app.document);
  EXPECT_EQ(w.app.document->name, "Brief.pdf");
  EXPECT_TRUE(state::is_modified(*w.app.document));
  EXPECT_EQ(w.app.frame.notice,
            "Other.pdf was not opened, so that your changes are kept. Open it again when they "
            "are saved.");
}

// An open document with a text box typed on its first page, saved to its own file.
struct SavingWindow : JobsWindow {
  // Loads the document from its own file, so that a save has a path to go to. The undo step is
  // pushed before the mark is added, which lets the unmarked document be reached again, and leaves
  // one mark and unsaved changes.
  SavingWindow() {
    file = write_pdf(config.dir / "Brief.pdf", 2);
    app.document =
        std::move(state::load_document(*platform::read_file(file), file, "Brief.pdf")).value();
    state::push_undo(*app.document);
    state::add_mark(*app.document, 1, 72, 700, text_box("Clause fourteen"));
    harness.run_frames(1);
  }
  fs::path file;
};

// A save takes the document as it was when the command was given. The second text box is added
// before a frame is drawn, so the save's answer arrives at a document that has already moved on.
TEST(FrameSave, changes_made_while_the_file_is_written_stay_and_count_as_unsaved) {
  SavingWindow w;
  ASSERT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving);
  EXPECT_EQ(w.app.ribbon.status_text, "Saving…");
  // The second call reports the same outcome while the first save is still under way.
  EXPECT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving) << "one at a time";
  state::push_undo(*w.app.document);
  state::add_mark(*w.app.document, 1, 72, 600, text_box("Clause fifteen"));
  ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.saving; }));

  const std::string written = pdfedit::testing::pdftotext(*platform::read_file(w.file));
  EXPECT_NE(written.find("Clause fourteen"), std::string::npos);
  // The later words must be missing from the file, since otherwise the notice about changes made
  // since would be wrong.
  EXPECT_EQ(written.find("Clause fifteen"), std::string::npos);
  ASSERT_TRUE(w.app.document);
  EXPECT_EQ(w.app.document->marks.size(), 2u);
  EXPECT_TRUE(state::is_modified(*w.app.document));
  EXPECT_EQ(w.app.frame.notice,
            "Saved as it was when you pressed Save. Save again to keep the changes made since.");
  // Taking the later change back gives what the file holds.
  state::undo_or_redo(w.app, false);
  // Unsaved is judged against what was saved, not by whether any editing took place, so going one
  // step back is enough.
  EXPECT_FALSE(state::is_modified(*w.app.document));
}

// A close asked for during a save is put off, not refused. If the file is written the window
// closes by itself; if the write fails it stays open, because closing would lose the work.
TEST(FrameSave, closing_the_window_waits_for_the_file_and_then_closes) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"written", false}, Case{"refused", true}}) {
    SCOPED_TRACE(c.name);
    SavingWindow w;
    // The folder does not exist, so the write has to fail.
    if (c.fails) w.app.document->path = w.config.dir / "missing" / "Brief.pdf";
    ASSERT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving);
    w.window.close_asked = true;
    w.harness.run_frames(1);
    // The shell's own close is cancelled, perhaps more than once, while the save is running.
    EXPECT_GE(w.window.cancelled, 1);
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.saving; }));
    w.harness.run_frames(1);
    if (c.fails) {
      EXPECT_EQ(w.window.closed, 0);
      EXPECT_FALSE(w.app.frame.close_confirmed);
      ASSERT_TRUE(w.app.frame.notice);
      // Searching backwards from position 0 can match only at the start, so this checks that the
      // notice begins with these words. The rest gives the reason and is left open.
      EXPECT_EQ(w.app.frame.notice->rfind("Not saved. ", 0), 0u);
      ASSERT_TRUE(w.app.document);
      EXPECT_TRUE(state::is_modified(*w.app.document)) << "the work is still there";
    } else {
      EXPECT_EQ(w.window.closed, 1);
      EXPECT_TRUE(w.app.frame.close_confirmed);
      EXPECT_NE(pdfedit::testing::pdftotext(*platform::read_file(w.file)).find("Clause fourteen"),
                std::string::npos);
    }
  }
}

// The save ends when the file is in place, while the file is still read back: "Saving…" and the
// title's mark go then, and the reading, when it lands, tells nothing again. A change made while
// it is read, or a reply being typed, keeps the document from being replaced.
TEST(FrameSave, ends_when_the_file_is_written_and_the_read_back_tells_nothing_again) {
  // One round leaves the document alone, one changes it and one has a reply half typed. Only in
  // the first may the read-back replace the document's bytes.
  enum class Meanwhile { nothing, change, typing };
  for (const Meanwhile meanwhile : {Meanwhile::nothing, Meanwhile::change, Meanwhile::typing}) {
    SCOPED_TRACE(static_cast<int>(meanwhile));
    SavingWindow w;
    // The gate must be in place before the save starts, so that the read-back is sure to be
    // pending when the save's end is checked.
    frame_testing::HeldWorkers held(w.app.jobs.read_back_gate);
    // Keeps hold of the bytes the document was opened from, to compare with whatever it holds at
    // the end.
    const base::SharedBytes opened = w.app.document->bytes;
    ASSERT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving);
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.saving; }));
    w.harness.run_frames(1);
    ASSERT_TRUE(w.app.jobs.save_read_back) << "the file is still to be read back";
    EXPECT_EQ(w.app.ribbon.status_text, "Saved");
    EXPECT_FALSE(state::is_modified(*w.app.document));
    ASSERT_FALSE(w.window.titles.empty());
    // A title that begins with "* " marks unsaved changes, so finding nothing at position 0 means
    // that the mark is gone.
    EXPECT_EQ(w.window.titles.back().rfind("* ", 0), std::string::npos) << w.window.titles.back();
    EXPECT_NE(pdfedit::testing::pdftotext(*platform::read_file(w.file)).find("Clause fourteen"),
              std::string::npos);
    // The frames drawn above have already taken the answer, so a further call finds nothing to
    // take.
    EXPECT_FALSE(state::take_save_answer(w.app)) << "the save answered once";

    // What the window says after the save is its own, and stays.
    w.app.ribbon.status_text = "Marked 3 matches";
    if (meanwhile == Meanwhile::change) {
      state::push_undo(*w.app.document);
      state::add_mark(*w.app.document, 1, 72, 600, text_box("Clause fifteen"));
    }
    if (meanwhile == Meanwhile::typing) w.app.per_document.reply_draft = "Agreed, with";
    held.let_go();
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.save_read_back; }));
    EXPECT_EQ(w.app.ribbon.status_text, "Marked 3 matches");
    EXPECT_FALSE(w.app.frame.notice);
    ASSERT_TRUE(w.app.document);
    // A reply being typed is not yet a change to the document, so only the added mark counts as
    // unsaved.
    EXPECT_EQ(state::is_modified(*w.app.document), meanwhile == Meanwhile::change);
    EXPECT_EQ(w.app.document->marks.size(), meanwhile == Meanwhile::change ? 2u : 1u);
    if (meanwhile == Meanwhile::nothing)
      EXPECT_NE(w.app.document->bytes, opened) << "the written file is the document's now";
    else
      EXPECT_EQ(w.app.document->bytes, opened) << "the work stays over the bytes it was done on";
    // Replacing the document would put the typed words at risk, so they must come through letter
    // for letter.
    if (meanwhile == Meanwhile::typing) EXPECT_EQ(w.app.per_document.reply_draft, "Agreed, with");
  }
}

// The file names in `folder`: a save that was stopped leaves none of its own behind.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

// Cancelling must leave both sides whole: the file byte for byte as it was, and the changes still
// in the window. The second case adds a close that was waiting for the save, which the cancel must
// call off as well.
TEST(FrameSave, cancel_leaves_the_file_as_it_was_keeps_the_changes_and_a_later_save_writes) {
  constexpr const char* kCancelled =
      "The save was cancelled. The file is as it was, and your changes are not saved yet.";
  struct Case {
    const char* name;
    bool close_first;  // the window was asked to close, which waits for the save
  };
  for (const Case c : {Case{"saving", false}, Case{"saving to close", true}}) {
    SCOPED_TRACE(c.name);
    SavingWindow w;
    const base::Bytes before = *platform::read_file(w.file);
    // Taken before the save, so that a temporary file left next to the document would show up as
    // an extra name.
    const std::set<std::string> files = names_in(w.file.parent_path());
    // Holding the worker makes sure that Cancel is pressed before the file is written; a quick
    // save could otherwise finish first.
    frame_testing::HeldWorkers held(w.app.jobs.save_worker_gate);
    ASSERT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving);
    w.harness.run_frames(1);
    if (c.close_first) {
      w.window.close_asked = true;
      w.harness.run_frames(1);
      w.window.close_asked = false;  // the shell's request ends with the frame that cancels it
      EXPECT_GE(w.window.cancelled, 1);
    }
    EXPECT_EQ(w.app.ribbon.status_text, "Saving…");
    ASSERT_TRUE(w.shows("Cancel"));
    // From left to right the order must be the status, Cancel and then Undo, with no overlap.
    EXPECT_LT(ui::find_widget("Saving…")->rect.right, ui::find_widget("Cancel")->rect.left);
    EXPECT_LT(ui::find_widget("Cancel")->rect.right,
              ui::find_widget("Undo (Cmd or Ctrl+Z)")->rect.left);

    ASSERT_TRUE(w.harness.click_widget("Cancel"));
    w.harness.run_frames(1);
    // The worker is still held, so the press alone changes the text. The job ends only after the
    // worker is let go and has answered.
    EXPECT_EQ(w.app.ribbon.status_text, "Cancelling the save…");
    EXPECT_FALSE(w.shows("Cancel")) << "asked once";
    held.let_go();
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.saving; }));
    w.harness.run_frames(1);
    EXPECT_EQ(*platform::read_file(w.file), before);
    EXPECT_EQ(names_in(w.file.parent_path()), files) << "no temporary file is left";
    ASSERT_TRUE(w.app.document);
    EXPECT_TRUE(state::is_modified(*w.app.document));
    EXPECT_EQ(w.app.document->marks.size(), 1u);
    // The cancel was the user's own choice, so it is told in the status text and raises no notice.
    EXPECT_FALSE(w.app.frame.notice);
    EXPECT_EQ(w.app.ribbon.status_text, kCancelled);
    EXPECT_TRUE(w.shows(kCancelled));
    EXPECT_EQ(w.window.closed, 0);
    EXPECT_FALSE(w.app.frame.close_confirmed);

    // The gate has been opened by now, so this save runs through. It shows that the stop of the
    // first one does not carry over.
    ASSERT_EQ(state::save_document(w.app, false), state::SaveOutcome::saving);
    ASSERT_TRUE(w.frames_until([&] { return !w.app.jobs.saving; }));
    EXPECT_EQ(w.app.ribbon.status_text, "Saved");
    EXPECT_FALSE(state::is_modified(*w.app.document));
    const base::Bytes written = *platform::read_file(w.file);
    // The file must be a sound PDF and not merely hold the right words.
    EXPECT_EQ(pdfedit::testing::qpdf_check(written).exit_code, 0);
    EXPECT_NE(pdfedit::testing::pdftotext(written).find("Clause fourteen"), std::string::npos);
    EXPECT_EQ(w.window.closed, 0) << "the cancel called the close off";
  }
}

// Holds every save worker at its start until the test lets it go, so the test knows the work is
// under way while it draws frames.
struct SaveGate {
  std::mutex mutex;
  std::condition_variable changed;
  // Counts the workers that have arrived and does not go down again; it is read and changed only
  // under the mutex, as is open.
  int held = 0;
  // Once true it stays true, so a worker that arrives after the gate was opened passes straight
  // through.
  bool open = false;

  void hold() {
    std::unique_lock lock(mutex);
    ++held;
    // The test and the workers wait on the same condition variable, so all are woken and each
    // looks at its own condition.
    changed.notify_all();
    changed.wait(lock, [&] { return open; });
  }
  // Waits without a time limit, so call it only after a job that will reach the gate has been
  // started.
  void wait_until_held() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return held > 0; });
  }
  void let_go() {
    {
      // The flag is set under the lock so that a worker cannot check it and then fall asleep just
      // as it changes, which would miss the wake-up. The lock is released before the notice so
      // that woken workers can take it at once.
      std::lock_guard lock(mutex);
      open = true;
    }
    changed.notify_all();
  }
};

// Lets the held workers go however the test ends, before the window joins them.
struct GateOpener {
  std::shared_ptr<SaveGate> gate;
  ~GateOpener() { gate->let_go(); }
};

// The saving window with the Corvel account, the mail program and a folder for the copies that
// the handed-on saves use.
struct CopyingWindow : SavingWindow {
  CopyingWindow() {
    app.account.user = cloud::SignedInUser{"ann@a.com", "Ann", {"a", "r", "ann@a.com", "Ann"}};
    app.desktop.spawner = &spawner;
    // Answers with a fixed path for whatever app is asked for, so the test does not depend on what
    // is installed.
    app.desktop.find_app = [](const shell::DesktopApp&) -> std::optional<fs::path> {
      return fs::path("/opt/corvel/corvel-mailweb");
    };
    // Keeps both the sender and the bytes. Holding the sender leaves the upload unanswered, so a
    // test can look at the state between the finished copy and the server's reply.
    app.workspace.start_upload = [this](base::Sender<cloud::UploadAnswer> tx, cloud::Session,
                                        std::string, base::Bytes bytes) {
      upload_reply.emplace(std::move(tx));
      uploaded = std::move(bytes);
    };
    app.save_to_calls.matters = [](base::Sender<state::SaveToReply>, cloud::Session) {};
    // The lambda owns a share of the gate, so a worker can still use it while the window's members
    // are being destroyed.
    app.jobs.save_worker_gate = [held = gate] { held->hold(); };
  }
  // The words of the first page of a PDF the save made.
  static std::string words_of(const base::Bytes& bytes) {
    return pdfedit::testing::pdftotext(bytes, 1, 1);
  }

  platform::tests::TempDir runtime;
  // Set after the folder is made, since it needs the path, and put back before the folder is
  // removed.
  platform::tests::ScopedEnv runtime_env{"XDG_RUNTIME_DIR", runtime.path().native()};
  platform::testing::FakeSpawner spawner;
  platform::testing::ScriptedDialogs dialogs;
  std::optional<base::Sender<cloud::UploadAnswer>> upload_reply;
  base::Bytes uploaded;
  std::shared_ptr<SaveGate> gate = std::make_shared<SaveGate>();
  // As the last member it is destroyed first. The workers are therefore released before the base
  // class takes down the app they belong to.
  GateOpener opener{gate};
};

// Each case gives a different command that works on a copy, and all share the same steps: wait for
// the worker, draw frames, change the document, let go, then read the copy. The copy must hold the
// first text box and not the later one.
TEST(FrameHandedSave,
     the_window_keeps_drawing_while_each_copy_is_saved_and_the_copy_is_as_pressed) {
  struct Case {
    const char* name;
    std::function<void(CopyingWindow&)> start;
    const char* status;  // while the save pipeline runs
    std::function<std::string(CopyingWindow&)> saved_words;
  };
  const Case cases[] = {
      {"back to the workspace",
       [](CopyingWindow& w) {
         // Without a path but with a workspace id, a save becomes an upload instead of a write to
         // disk.
         w.app.document->path.reset();
         w.app.document->workspace_id = "w7";
         EXPECT_EQ(state::save_document(w.app, false), state::SaveOutcome::uploading);
         EXPECT_EQ(state::save_document(w.app, false), state::SaveOutcome::not_saved)
             << "one upload at a time";
       },
       "Saving to Corvel...",
       [](CopyingWindow& w) {
         // The copy is made but the upload is still waiting for its answer, so the status has not
         // moved on.
         EXPECT_TRUE(w.app.jobs.upload_rx);
         EXPECT_EQ(w.app.ribbon.status_text, "Saving to Corvel...");
         return CopyingWindow::words_of(w.uploaded);
       }},
      {"Email it", [](CopyingWindow& w) { state::email_it(w.app); }, "Making the copy…",
       [](CopyingWindow& w) {
         // The last argument of the started program is the path of the copy, which is read from
         // there.
         const auto spawned = w.spawner.spawned();
         EXPECT_EQ(spawned.size(), 1u);
         EXPECT_EQ(w.app.ribbon.status_text,
                   "A new email with Brief.pdf is opening in Corvel Mail.");
         if (spawned.empty()) return std::string();
         return CopyingWindow::words_of(*platform::read_file(spawned[0].back()));
       }},
      {"Save to files", [](CopyingWindow& w) { state::save_to_files(w.app); }, "Making the copy…",
       [](CopyingWindow& w) {
         if (!w.app.dialogs.save_to) return std::string("no save-to window");
         EXPECT_EQ(w.app.dialogs.save_to->file_name, "Brief.pdf");
         return CopyingWindow::words_of(w.app.dialogs.save_to->bytes->copy());
       }},
      {"Manage pages' Save as new",
       [](CopyingWindow& w) {
         w.app.dialogs.manage_pages = state::open_manage_pages(*w.app.document);
         // The answer is queued before the command, because the path is asked for as part of it.
         w.dialogs.queue(platform::testing::DialogAnswer::path(w.config.dir / "Part.pdf"));
         // Pages are counted from 0 here and from 1 in the text shown to the user, so {0} is
         // reported as page 1.
         panels::export_pages(w.app, w.dialogs, {0});
       },
       "Saving…",
       [](CopyingWindow& w) {
         EXPECT_EQ(w.app.ribbon.status_text, "Saved page 1 as Part.pdf");
         return CopyingWindow::words_of(*platform::read_file(w.config.dir / "Part.pdf"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CopyingWindow w;
    c.start(w);
    // From here the worker is known to be inside the job, so the thirty frames that follow are all
    // drawn during it.
    w.gate->wait_until_held();
    const int before = w.frames;
    w.harness.run_frames(30);
    EXPECT_EQ(w.frames, before + 30);
    EXPECT_EQ(w.app.ribbon.status_text, c.status);
    // One job only, also for the workspace, where the command was given twice.
    ASSERT_EQ(w.app.jobs.handed_saves.size(), 1u);
    // Work goes on meanwhile; the copy is the document as it was when the command was given.
    state::push_undo(*w.app.document);
    state::add_mark(*w.app.document, 1, 72, 600, text_box("Clause fifteen"));
    w.gate->let_go();
    ASSERT_TRUE(w.frames_until([&] { return w.app.jobs.handed_saves.empty(); }));
    // GoogleTest evaluates the streamed part only when the check fails, so the empty notice is not
    // read when it passes.
    EXPECT_FALSE(w.app.frame.notice) << *w.app.frame.notice;
    const std::string words = c.saved_words(w);
    EXPECT_NE(words.find("Clause fourteen"), std::string::npos) << words;
    EXPECT_EQ(words.find("Clause fifteen"), std::string::npos) << words;
    ASSERT_TRUE(w.app.document);
    EXPECT_EQ(w.app.document->marks.size(), 2u);
    // Making a copy is not a save of the document itself, so its changes still count as unsaved.
    EXPECT_TRUE(state::is_modified(*w.app.document));
  }
}

// A close asked for while a copy is being made is remembered and taken up once the copy is done.
// The usual question about unsaved changes comes then and not before, because the copy says
// nothing about the document's own state.
TEST(FrameHandedSave, closing_the_window_waits_for_the_copy_then_asks_as_usual) {
  CopyingWindow w;
  w.hooks.dialogs = &w.dialogs;
  state::email_it(w.app);
  w.gate->wait_until_held();
  w.window.close_asked = true;
  w.harness.run_frames(1);
  // The request lasts for one frame only, so close_after_saves alone must carry the wish to close.
  w.window.close_asked = false;
  EXPECT_GE(w.window.cancelled, 1);
  EXPECT_TRUE(w.app.jobs.close_after_saves);
  EXPECT_FALSE(w.app.frame.unsaved_question) << "nothing is asked while the copy is made";
  w.harness.run_frames(5);
  EXPECT_EQ(w.window.closed, 0);
  // No question was asked during these frames. The answer is queued only afterwards, so it cannot
  // be used up early.
  EXPECT_TRUE(w.dialogs.asked().empty());
  // The document holds unsaved changes: once the copy is made, the close goes on to the usual
  // question.
  w.dialogs.queue(platform::testing::DialogAnswer::pressed(1));  // "Don't save"
  w.gate->let_go();
  ASSERT_TRUE(w.frames_until([&] { return w.app.jobs.handed_saves.empty(); }));
  EXPECT_EQ(w.spawner.spawned().size(), 1u) << "the e-mail still opens";
  EXPECT_FALSE(w.app.jobs.close_after_saves);
  EXPECT_EQ(w.dialogs.asked().size(), 1u);
  EXPECT_EQ(w.window.closed, 1);
  EXPECT_TRUE(w.app.frame.close_confirmed);
}

TEST(FrameHandedSave, a_failed_copy_says_why_and_leaves_the_document) {
  CopyingWindow w;
  // No step has to be caught half way here, so the worker runs without being held.
  w.app.jobs.save_worker_gate = nullptr;
  fs::create_directory(w.config.dir / "Taken.pdf");  // a folder no file can replace
  w.app.dialogs.manage_pages = state::open_manage_pages(*w.app.document);
  w.dialogs.queue(platform::testing::DialogAnswer::path(w.config.dir / "Taken.pdf"));
  panels::export_pages(w.app, w.dialogs, {0});
  ASSERT_TRUE(w.frames_until([&] { return w.app.jobs.handed_saves.empty(); }));
  ASSERT_TRUE(w.app.frame.notice);
  EXPECT_EQ(w.app.frame.notice->rfind("Not saved. ", 0), 0u) << *w.app.frame.notice;
  EXPECT_TRUE(w.app.ribbon.status_text.empty());
  ASSERT_TRUE(w.app.document);
  EXPECT_TRUE(state::is_modified(*w.app.document));
  // The failed export leaves the document with its one mark, and there is no success text to
  // contradict the notice.
  EXPECT_EQ(w.app.document->marks.size(), 1u);
}

// Ten matches of "term" over three pages: four, three and three.
state::Document ten_terms() {
  std::vector<pdfedit::testing::TestPage> pages(3);
  pages[0].text = "term a term b\nterm c term d";
  pages[1].text = "term e term f term g";
  pages[2].text = "term h term i term j";
  return std::move(
             state::load_document(pdfedit::testing::build_pdf(pages), std::nullopt, "Terms.pdf"))
      .value();
}

// Pages that are already read are searched at once and the rest are filled in later. The match on
// show must not jump when earlier pages arrive, though its index does change.
TEST(FindWhileReading, pages_read_so_far_show_their_matches_and_the_rest_go_in_page_order) {
  state::App app;
  app.document = ten_terms();
  (void)state::page_text(*app.document, 1);  // the middle page's words are in already
  app.per_document.find.query = "term";
  state::refresh_matches(app);
  ASSERT_EQ(app.per_document.find.matches.size(), 3u) << "the middle page's matches come first";
  EXPECT_EQ(app.per_document.find.current, 0u);
  EXPECT_EQ(app.per_document.find.unread_pages.size(), 2u);
  // A copy, because the list is built anew below and a reference into it could be left dangling.
  const state::PageMatch shown = app.per_document.find.matches[0];

  state::take_page_words(app, true);
  state::refresh_matches(app);
  ASSERT_EQ(app.per_document.find.matches.size(), 10u);
  EXPECT_TRUE(app.per_document.find.unread_pages.empty());
  // The match was at index 0 when only page 2 was read. The four matches of page 1 now stand
  // before it, so it moves to index 4.
  EXPECT_EQ(app.per_document.find.current, 4u) << "the current match stays the one that was shown";
  EXPECT_EQ(app.per_document.find.matches[app.per_document.find.current], shown);
  // Indexes 0 to 3 belong to page 1, 4 to 6 to page 2 and 7 to 9 to page 3, which fits the four,
  // three and three matches.
  for (std::size_t i = 0; i < app.per_document.find.matches.size(); ++i)
    EXPECT_EQ(app.per_document.find.matches[i].page, i < 4 ? 1u : i < 7 ? 2u : 3u) << i;
  EXPECT_EQ(app.per_document.find.snippets.size(), 10u);

  // Every page's words are kept: the next search needs no reading.
  app.per_document.find.query = "term j";
  state::refresh_matches(app);
  // No reading was started for the new query, so its single match on page 3 comes from words
  // already kept.
  EXPECT_FALSE(app.per_document.text_reading);
  EXPECT_EQ(app.per_document.find.matches.size(), 1u);
  EXPECT_TRUE(app.per_document.find.unread_pages.empty());
}

// A reading belongs to the bytes it was started on. After the bytes are replaced its words would
// describe another document, so both the reading and its results must go.
TEST(FindWhileReading, new_bytes_drop_the_reading_of_the_old_ones) {
  state::App app;
  app.document = ten_terms();
  app.per_document.find.query = "term";
  state::refresh_matches(app);
  // Makes sure that a reading is under way; without one, the checks below would prove nothing.
  ASSERT_TRUE(app.per_document.text_reading);
  ASSERT_TRUE(state::replace_document_bytes(
      *app.document, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3))));
  state::take_page_words(app);
  EXPECT_FALSE(app.per_document.text_reading);
  EXPECT_TRUE(app.document->page_texts.empty()) << "no words of the old bytes came in";
}

}  // namespace
}  // namespace pdf::frame
