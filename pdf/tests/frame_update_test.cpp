/*
 * Runs the frame's update function in a test harness and checks closing, updating, opening, panel
 * layout and notices through the state it leaves behind. Most tests set up a Window, change its
 * app state or queue a dialog answer, run some frames, then read the app, the scripted dialogs and
 * the recorded window calls. An answer has to be queued before the frame or click that raises its
 * question. Panels are looked up by their ImGui names, after enough frames for sliding ones to
 * settle. The last test runs a save without drawing any frame.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <thread>

#include <string>

#include "pdf/frame/update.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/saving.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdf/tests/save_test_support.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/files.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "platform/tests/helpers.hpp"
#include "ui/palette.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::frame {
namespace {

using frame_testing::change;
using frame_testing::test_document;
using frame_testing::TestWindow;
using platform::testing::DialogAnswer;

// The harness callback captures this, and the hooks point into the same object, so a Window must
// stay where it was built. The harness is declared last: it is built after everything its callback
// uses and destroyed before it. The save hook reads save_outcome when it is called, so a test can
// choose the outcome after construction.
struct Window {
  Window() : harness([this] { update(app, window, hooks); }) {
    hooks.dialogs = &dialogs;
    hooks.window = &window_state;
    hooks.save = [this](state::App&) { return save_outcome; };
  }
  state::App app;
  TestWindow window;
  state::WindowState window_state;
  platform::testing::ScriptedDialogs dialogs;
  FrameHooks hooks;
  state::SaveOutcome save_outcome = state::SaveOutcome::not_saved;
  ui::testing::FrameHarness harness;
};

TEST(FrameClose, TheUnsavedChangesQuestionDecidesWhetherTheWindowCloses) {
  struct Case {
    const char* name;
    // The index of the button in the order the question lists them: 0, 1, 2.
    std::size_t pressed;  // Save, Don't save, Cancel
    state::SaveOutcome save;
    bool closes;
  };
  // Of the three save outcomes only saved lets the window go. An upload still under way counts as
  // not finished, so it refuses the close just as a failure does.
  const Case cases[] = {
      {"Cancel keeps the window", 2, state::SaveOutcome::not_saved, false},
      {"Don't save closes", 1, state::SaveOutcome::not_saved, true},
      {"a failing Save stays open", 0, state::SaveOutcome::not_saved, false},
      {"a good Save closes", 0, state::SaveOutcome::saved, true},
      {"an upload under way keeps the window", 0, state::SaveOutcome::uploading, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.app.document = test_document();
    change(*w.app.document);
    w.save_outcome = c.save;
    w.dialogs.queue(DialogAnswer::pressed(c.pressed));
    w.window.close_asked = true;
    w.harness.run_frames(1);
    ASSERT_EQ(w.dialogs.asked().size(), 1u);
    const auto& asked = std::get<platform::MessageRequest>(w.dialogs.asked()[0].request);
    EXPECT_EQ(asked.text, "Save the changes to Brief.pdf?");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Save", "Don't save", "Cancel"}));
    // A refused close shows as one cancel_close call. An accepted one makes no call, and the
    // request simply stands.
    EXPECT_EQ(w.window.cancelled, c.closes ? 0 : 1);
    EXPECT_EQ(w.app.frame.close_confirmed, c.closes);
    // close_asked is still true, so the second frame meets the same request again. close_confirmed
    // has to let it through, or the user would be asked twice.
    if (c.closes) {
      w.harness.run_frames(1);  // a later close request passes without a second question
      EXPECT_EQ(w.dialogs.asked().size(), 1u);
      EXPECT_EQ(w.window.cancelled, 0);
    }
  }

  // A document without changes closes with no question, so no answer is queued here.
  Window unchanged;
  unchanged.app.document = test_document();
  unchanged.window.close_asked = true;
  unchanged.harness.run_frames(1);
  EXPECT_TRUE(unchanged.dialogs.asked().empty());
  EXPECT_EQ(unchanged.window.cancelled, 0);
}

// When the native question cannot be shown, the frame refuses the close, remembers the question in
// unsaved_question and draws it itself. The answer then arrives as a click in a later frame.
TEST(FrameClose, WithoutANativeQuestionTheWindowAsksItself) {
  struct Case {
    const char* name;
    const char* button;
    state::SaveOutcome save;
    bool closes;
  };
  const Case cases[] = {
      {"Cancel keeps the window", "Cancel", state::SaveOutcome::not_saved, false},
      {"Don't save closes", "Don't save", state::SaveOutcome::not_saved, true},
      {"a failing Save stays open", "Save", state::SaveOutcome::not_saved, false},
      {"a good Save closes", "Save", state::SaveOutcome::saved, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.app.document = test_document();
    change(*w.app.document);
    w.save_outcome = c.save;
    w.window.close_asked = true;  // no answer queued: the native question cannot be shown
    w.harness.run_frames(1);
    // One refusal is expected in every case, even those that end in closing, because the request
    // cannot wait for a click that comes frames later.
    EXPECT_EQ(w.window.cancelled, 1);
    EXPECT_FALSE(w.app.frame.close_confirmed);
    ASSERT_EQ(w.app.frame.unsaved_question, state::UnsavedQuestion::close);
    w.window.close_asked = false;  // the refused request is over, as the real window's is
    w.harness.run_frames(1);       // the question's window is laid out
    // The question is drawn after the ribbon, whose Save button has the same caption.
    const ui::WidgetRecord* button = nullptr;
    // The loop has no break on purpose: the last widget with the caption wins. For "Save" that is
    // the question's button and not the ribbon's.
    for (const ui::WidgetRecord& r : ui::recorded_widgets()) {
      if (r.label == c.button) button = &r;
    }
    ASSERT_NE(button, nullptr);
    w.harness.click_at({button->rect.centre_x(), button->rect.centre_y()});
    EXPECT_EQ(w.app.frame.close_confirmed, c.closes);
    // The first request was cancelled, so an answer that allows closing has to call close()
    // itself. With the native question the standing request was enough.
    EXPECT_EQ(w.window.closed, c.closes ? 1 : 0);
    // The question goes away after any of the buttons, a failing Save included.
    EXPECT_FALSE(w.app.frame.unsaved_question);
  }
}

TEST(FrameUpdate, RestartNowAsksFirstThenStartsTheInstalledProgramAndCloses) {
  Window w;
  w.app.document = test_document();
  change(*w.app.document);
  w.hooks.install_location = [] { return std::filesystem::path("/opt/Corvel PDF/corvel-pdf"); };
  // Keeps the sender alive after the worker function returns, so the channel stays open while the
  // test goes on.
  std::optional<base::Sender<std::string>> kept;
  // Guards kept, which the worker fills while the test body may be running on another thread.
  std::mutex mutex;
  w.hooks.update_worker = [&](UpdateWorkerStart start) {
    std::lock_guard lock(mutex);
    EXPECT_EQ(start.running_version, "0.1.33");
    EXPECT_EQ(start.program.key, "pdf");
    start.report.send("0.1.40");
    kept.emplace(std::move(start.report));
  };
  w.harness.run_frames(1);
  // Frames have to run while waiting, because they are what moves the reported version from the
  // channel into update_ready. The sleeps add up to at most 200 × 5 ms, one second. The optional
  // is tested before it is read, as the job may not exist yet.
  for (int i = 0; i < 200 && !(w.app.jobs.update && w.app.jobs.update->update_ready); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    w.harness.run_frames(1);
  }
  ASSERT_TRUE(w.app.jobs.update->update_ready);
  EXPECT_EQ(*w.app.jobs.update->update_ready, "0.1.40");
  // Gives the update notice time to be laid out, so that its button can be found and clicked.
  w.harness.run_frames(2);

  w.dialogs.queue(DialogAnswer::pressed(2));  // Cancel
  ASSERT_TRUE(w.harness.click_widget("Restart now"));
  EXPECT_EQ(w.dialogs.asked().size(), 1u);
  EXPECT_FALSE(w.app.frame.close_confirmed);
  EXPECT_EQ(w.window.closed, 0);

  w.dialogs.queue(DialogAnswer::pressed(1));  // Don't save
  ASSERT_TRUE(w.harness.click_widget("Restart now"));
  // The list of questions keeps growing, so 2 means that the second click asked again: the earlier
  // Cancel was not remembered.
  EXPECT_EQ(w.dialogs.asked().size(), 2u);
  EXPECT_TRUE(w.app.frame.close_confirmed);
  EXPECT_EQ(w.window.closed, 1);
  // The worker sends the version before it moves its sender into kept, so the test can get here
  // first. Taking the lock waits for the worker to finish with the locals before they are
  // destroyed.
  std::lock_guard lock(mutex);
}

TEST(FrameUpdate, TheUpdateCheckStartsOnlyForTheInstalledProgram) {
  const std::filesystem::path data = "/home/ann/.local/share";
  struct Case {
    std::optional<std::filesystem::path> data;
    std::optional<std::filesystem::path> program;
    bool installed;
  };
  // The program has to match the expected place under the data folder. Letter case counts, so the
  // second row fails, while a "./" step in the path makes no difference. An empty data folder is
  // refused just like a missing one, even where the rest of the path looks right.
  const Case cases[] = {
      {data, data / "Programs/Corvel PDF/corvel-pdf", true},
      {data, data / "programs/CORVEL PDF/Corvel-PDF", false},
      {data, data / "Programs/./Corvel PDF/corvel-pdf", true},
      {data, "/home/ann/src/build/corvel-pdf", false},
      {std::filesystem::path(""), "/Programs/Corvel PDF/corvel-pdf", false},
      {std::nullopt, data / "Programs/Corvel PDF/corvel-pdf", false},
      {data, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(install_location(c.data, c.program).has_value(), c.installed)
        << c.program.value_or("(none)");
  }

  // Without an install location the update state is still created, but it holds no receiver and
  // the worker is not started.
  Window elsewhere;
  bool started = false;
  elsewhere.hooks.install_location = [] { return std::nullopt; };
  elsewhere.hooks.update_worker = [&](UpdateWorkerStart) { started = true; };
  elsewhere.harness.run_frames(3);
  ASSERT_TRUE(elsewhere.app.jobs.update);
  EXPECT_FALSE(elsewhere.app.jobs.update->update_rx);
  EXPECT_FALSE(started);
}

// The scroll area keeps its offset from one document to the next, where a short file would
// open on its last page.
TEST(FrameUpdate, ANewDocumentStartsAtItsFirstPage) {
  platform::tests::TempDir folder;
  const std::filesystem::path long_file = folder / "Long.pdf";
  const std::filesystem::path short_file = folder / "Short.pdf";
  // The write returns something that tests true on failure, hence ASSERT_FALSE.
  ASSERT_FALSE(platform::write_file_atomically(
      long_file, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(30))));
  ASSERT_FALSE(platform::write_file_atomically(
      short_file, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3))));
  Window w;
  state::open_file(w.app, long_file);
  state::take_opened_file(w.app, true);
  w.harness.run_frames(2);
  // An offset far past the end, which must come out at the bottom of the file. Page indexes start
  // at 0, so with 30 pages the last is 29, and a first visible index above 20 shows that the view
  // really moved.
  w.app.view.pending_scroll_offset = render::Point{0, 1e9f};
  w.harness.run_frames(2);
  ASSERT_GT(w.app.view.scroll.y, 1000);
  ASSERT_FALSE(w.app.view.visible_pages.empty());
  ASSERT_GT(w.app.view.visible_pages.front().index, 20u);

  state::open_file(w.app, short_file);
  state::take_opened_file(w.app, true);
  w.harness.run_frames(2);
  ASSERT_EQ(w.app.document->pages.size(), 3u);
  // Had the old offset of more than 1000 been kept, the view would not be at 0 here.
  EXPECT_EQ(w.app.view.scroll.y, 0);
  ASSERT_FALSE(w.app.view.visible_pages.empty());
  EXPECT_EQ(w.app.view.visible_pages.front().index, 0u);
  EXPECT_FALSE(w.app.view.jump_back) << "no way back into the other file's pages";
}

// The .xyz file is passed over and "Missing.PDF" is the first one taken, its upper-case ending
// included. The file does not exist, so the notice names it, which shows which file was tried.
// "Other.pdf" must not appear, as one drop opens one file.
TEST(FrameUpdate, ADropOpensTheFirstOpenableFileOnly) {
  Window w;
  w.window.dropped = {"/nowhere/notes.xyz", "/nowhere/Missing.PDF", "/nowhere/Other.pdf"};
  w.harness.run_frames(1);
  state::take_opened_file(w.app, true);
  ASSERT_TRUE(w.app.frame.notice);
  EXPECT_NE(w.app.frame.notice->find("Missing.PDF"), std::string::npos);
  EXPECT_EQ(w.app.frame.notice->find("Other.pdf"), std::string::npos);

  // A drop with nothing openable in it is ignored without a notice.
  Window unsupported;
  unsupported.window.dropped = {"/nowhere/notes.xyz"};
  unsupported.harness.run_frames(1);
  EXPECT_FALSE(unsupported.app.frame.notice);
}

// Returns {-1, -1} for a window ImGui does not know or that was not shown, and the tests use -1 to
// mean hidden. ImGui fills WasActive from Active when a frame begins, so it describes the frame
// before the latest one: run at least two frames after a change before asking. The context is set
// first because the lookup searches the current one, and a test may have two harnesses.
ImVec2 panel_position(ui::testing::FrameHarness& harness, const char* name) {
  ImGui::SetCurrentContext(harness.context());
  ImGuiWindow* window = ImGui::FindWindowByName(name);
  if (!window || !window->WasActive) return {-1, -1};
  return window->Pos;
}

TEST(FramePanels, StackFromTheTopInTheirOrder) {
  Window w;
  w.app.jobs.update.emplace();
  w.app.jobs.update->update_ready = "0.1.40";
  w.app.document = test_document();
  w.app.per_document.find.open = true;
  w.app.panels.side_panel_open = true;
  w.app.frame.notice = "Something to read";
  w.harness.run_frames(30);  // the sliding panels are fully open
  auto at = [&](const char* name) { return panel_position(w.harness, name); };
  EXPECT_EQ(at("update-notice").y, 0.0f);
  // Comparing positions in order, not exact heights, lets a panel change its height without
  // breaking the test. A hidden panel reports -1 and so fails its comparison.
  EXPECT_GT(at("ribbon").y, at("update-notice").y);
  EXPECT_GT(at("tool-hint-bar").y, at("ribbon").y);
  EXPECT_GT(at("find-bar").y, at("tool-hint-bar").y);
  EXPECT_GT(at("notice-bar").y, at("find-bar").y);
  EXPECT_GT(at("side-panel").y, at("notice-bar").y);
  EXPECT_EQ(at("central").y, at("side-panel").y);
  // The side panel and the central panel share a row. The central one starts exactly where the
  // side panel's 224 units end, so neither a gap nor an overlap passes.
  EXPECT_EQ(at("central").x, at("side-panel").x + 224.0f);

  // Read mode leaves the notice and the central panel, with the exit button on top.
  w.app.frame.read_mode = true;
  // The side panel has to finish sliding before the central panel can reach the left edge, which
  // is checked below as x equal to 0.
  w.harness.run_frames(30);  // the side panel has slid shut
  EXPECT_EQ(at("ribbon").y, -1.0f);
  EXPECT_EQ(at("side-panel").y, -1.0f);
  EXPECT_GT(at("notice-bar").y, at("update-notice").y);
  EXPECT_EQ(at("central").x, 0.0f);
  ASSERT_TRUE(w.harness.click_widget("Exit read mode"));
  EXPECT_FALSE(w.app.frame.read_mode);

  // Without a document the update notice and the notice bar stand above the home screen.
  Window home;
  home.app.jobs.update.emplace();
  home.app.jobs.update->update_ready = "0.1.40";
  home.app.frame.notice = "Something to read";
  home.harness.run_frames(30);
  auto home_at = [&](const char* name) { return panel_position(home.harness, name); };
  EXPECT_EQ(home_at("ribbon").y, -1.0f);
  EXPECT_GT(home_at("notice-bar").y, home_at("update-notice").y);
  EXPECT_GT(home_at("central").y, home_at("notice-bar").y);
}

// A window that sizes itself is hidden by ImGui in its first frame while it is measured. The frame
// that first submits it must therefore ask for another at once, or it would stay unseen until some
// other event woke the idle window.
TEST(FramePanels, AWindowThatArrivesOnAnIdleWindowAsksForTheFrameThatShowsIt) {
  struct Case {
    const char* name;
    std::function<void(state::App&)> arrive;
    // ImGui takes the identity of a window from the part starting at "###", so the title before it
    // may change without breaking the lookup.
    const char* window;
  };
  const Case cases[] = {
      {"the update notice", [](state::App& app) { app.jobs.update->update_ready = "0.1.40"; },
       "update-notice"},
      {"a dialog a worker's answer opens",
       [](state::App& app) { app.dialogs.shortcuts_window_open = true; },
       "Keyboard shortcuts###dialog.shortcuts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.app.jobs.update.emplace();
    // Lets the requests of the first frames pass. They are then taken away, and one more frame has
    // to leave no deadline, so that a later one can come only from the arrival.
    w.harness.run_frames(3);
    (void)w.window.repaints.take_due(TestWindow::kNow);
    w.harness.run_frames(1);
    ASSERT_FALSE(w.window.repaints.deadline()) << "the home screen is idle";

    c.arrive(w.app);
    w.harness.run_frames(1);
    // The window's clock stands still at kNow, so a limit of 0 ms accepts no delay at all.
    EXPECT_TRUE(w.window.repaint_within(std::chrono::milliseconds(0)));
    (void)w.window.repaints.take_due(TestWindow::kNow);
    w.harness.run_frames(1);
    ImGui::SetCurrentContext(w.harness.context());
    const ImGuiWindow* shown = ImGui::FindWindowByName(c.window);
    ASSERT_NE(shown, nullptr);
    // Active describes the frame just run, whereas WasActive would describe the hidden one before
    // it.
    EXPECT_TRUE(shown->Active && !shown->Hidden) << "drawn in the frame asked for";
  }
}

// A file that cannot be opened leaves no document: the home screen itself must say why.
TEST(FrameNotice, ADamagedFileShowsItsSentenceOverTheHomeScreenUntilDismissed) {
  platform::tests::TempDir folder;
  const std::filesystem::path damaged = folder / "Damaged.pdf";
  // The file has a PDF header but breaks off inside its first object, so it is written without
  // error and fails only when opened.
  ASSERT_FALSE(platform::write_file_atomically(damaged, "%PDF-1.7\n1 0 obj << /Type /Cat"));
  struct Case {
    const char* name;
    std::function<void(Window&)> open;
  };
  const Case cases[] = {
      // Start-up opens its file before the first frame.
      {"started on it",
       [&](Window& w) {
         state::open_file(w.app, damaged);
         state::take_opened_file(w.app, true);
       }},
      {"Ctrl+O",
       [&](Window& w) {
         // Queued before the key press, since the shortcut asks for the file while that press is
         // handled.
         w.dialogs.queue(DialogAnswer::path(damaged));
         w.harness.press_key(GLFW_KEY_O, {.ctrl = true});
         state::take_opened_file(w.app, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    w.harness.run_frames(1);
    c.open(w);
    ASSERT_FALSE(w.app.document);
    ASSERT_TRUE(w.app.frame.notice);
    // rfind with position 0 tests for a beginning. The reason that follows is left open, and is
    // printed if the check fails.
    EXPECT_EQ(w.app.frame.notice->rfind("Damaged.pdf could not be opened. ", 0), 0u)
        << *w.app.frame.notice;

    w.harness.run_frames(30);  // the bar has slid open
    ImGui::SetCurrentContext(w.harness.context());
    const ImGuiWindow* bar = ImGui::FindWindowByName("notice-bar");
    ASSERT_TRUE(bar && bar->WasActive) << "the notice bar is not shown over the home screen";
    EXPECT_GT(bar->Size.y, 32.0f) << "the bar is open far enough to read";
    // The central panel has to start at or below the lower edge of the bar, so the sentence does
    // not cover the home screen.
    EXPECT_GE(panel_position(w.harness, "central").y, bar->Pos.y + bar->Size.y);
    // The bar says it; the home screen under it does not say it again.
    const ImGuiWindow* central = ImGui::FindWindowByName("central");
    ASSERT_TRUE(central);
    // Text is drawn as coloured vertices, so a central panel with no vertex in this red has no
    // error sentence in that colour.
    EXPECT_TRUE(std::none_of(
        central->DrawList->VtxBuffer.begin(), central->DrawList->VtxBuffer.end(),
        [](const ImDrawVert& v) { return v.col == ui::hex_colour(ui::palette::red_600); }));

    ASSERT_TRUE(w.harness.click_widget("Dismiss"));
    EXPECT_FALSE(w.app.frame.notice);
    w.harness.run_frames(30);
    EXPECT_EQ(panel_position(w.harness, "notice-bar").y, -1.0f);
  }
}

TEST(FrameSave, SavesInPlaceAndSaysWhyWhenItCannot) {
  const platform::tests::TempDir temp_dir("frame-save");
  const std::filesystem::path& folder = temp_dir.path();
  // Points the configuration into the temporary folder for this test, so the run does not depend
  // on the user's own settings.
  platform::tests::ScopedEnv config("CORVEL_PDF_CONFIG", (folder / "config").native());
  state::App app;
  app.document = test_document();
  change(*app.document);
  app.document->path = folder / "Brief.pdf";
  EXPECT_EQ(save_testing::save_to_the_end(app, false), state::SaveOutcome::saved);
  // A finished save has to leave the document counted as unchanged, or closing would ask about
  // changes already on disk.
  EXPECT_FALSE(state::is_modified(*app.document));
  EXPECT_GT(std::filesystem::file_size(folder / "Brief.pdf"), 0u);

  // The saved document was read back by the worker with a MuPDF context of its own, which an
  // assignment over it would drop before the parse that uses it.
  app.document.reset();
  app.document = test_document();
  change(*app.document, 12);
  // The parent folder does not exist, so the write has nowhere to go and the save fails.
  app.document->path = folder / "missing" / "Brief.pdf";
  EXPECT_EQ(save_testing::save_to_the_end(app, false), state::SaveOutcome::not_saved);
  ASSERT_TRUE(app.frame.notice);
  EXPECT_EQ(app.frame.notice->rfind("Not saved. ", 0), 0u);
  // After a failed save the change still counts as unsaved, so closing will ask about it.
  EXPECT_TRUE(state::is_modified(*app.document));
}

}  // namespace
}  // namespace pdf::frame
