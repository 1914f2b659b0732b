/*
 * Drives the whole frame update with key presses and clicks and checks which of them act. Frame
 * owns the app state, a test window, scripted file dialogs and a save hook that only counts; for
 * each frame its harness runs update and then, if asked, draws a text field that has the focus.
 * Most tests put state in place directly, send a key and read the state back. The last two hold a
 * worker's answer in a channel and show that edits are refused until a frame has taken it.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "pdf/frame/update.hpp"
#include "pdf/frame/window_title.hpp"
#include "pdf/state/document_jobs.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "platform/testing/scripted_dialogs.hpp"
#include "ui/testing/frame_harness.hpp"

namespace pdf::frame {
namespace {

using frame_testing::change;
using frame_testing::test_document;
using frame_testing::TestWindow;
using ui::testing::Modifiers;

// The frame update in a headless toolkit frame, optionally followed by a text field that holds
// the keyboard focus, as a dialog's field or the Find field would.
struct Frame {
  // The hooks are filled before the first run_frames, so that every frame sees them. The harness
  // callback captures this, so a Frame must not be moved.
  explicit Frame(bool with_text_field = false)
      : text_field(with_text_field), harness([this] { run(); }) {
    hooks.dialogs = &dialogs;
    hooks.window = &window_state;
    // Answers not_saved and writes nothing; a test learns from the count alone that the shortcut
    // reached the save.
    hooks.save = [this](state::App&) {
      ++saves;
      return state::SaveOutcome::not_saved;
    };
    app.jobs.update.emplace();  // no update check in tests
    harness.run_frames(2);
  }
  // The field is drawn after update, so update learns of its focus from an earlier frame. Tests
  // that rely on the focus therefore run frames before they press a key.
  void run() {
    update(app, window, hooks);
    if (!text_field) return;
    ImGui::SetNextWindowPos({400, 400});
    ImGui::Begin("field-host", nullptr, ImGuiWindowFlags_NoSavedSettings);
    // Focus is asked for once. Asking in each frame would take the keyboard back after Escape or
    // another field had ended the focus.
    if (!focused) {
      ImGui::SetKeyboardFocusHere();
      focused = true;
    }
    ImGui::InputText("##field", field, sizeof field);
    ImGui::End();
  }

  state::App app;
  TestWindow window;
  state::WindowState window_state;
  platform::testing::ScriptedDialogs dialogs;
  FrameHooks hooks;
  int saves = 0;
  bool text_field = false;
  bool focused = false;
  char field[64] = {};
  // Declared last, so the state its callback uses is built before it and outlives it.
  ui::testing::FrameHarness harness;
};

TEST(FrameShortcuts, RedoKeysRedoAndNeverUndo) {
  struct Case {
    const char* name;
    int key;
    Modifiers modifiers;
    std::size_t undo_left;
    std::size_t redo_left;
  };
  const Case cases[] = {
      {"Ctrl+Z undoes", GLFW_KEY_Z, {.ctrl = true}, 0, 2},
      {"Ctrl+Shift+Z redoes", GLFW_KEY_Z, {.ctrl = true, .shift = true}, 2, 0},
      {"Ctrl+Y redoes", GLFW_KEY_Y, {.ctrl = true}, 2, 0},
      {"Ctrl+Shift+Y redoes", GLFW_KEY_Y, {.ctrl = true, .shift = true}, 2, 0},
      {"Z alone does nothing", GLFW_KEY_Z, {}, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    frame.app.document = test_document();
    change(*frame.app.document, 50);
    change(*frame.app.document, 60);
    // Two changes and one undo leave one step on each side, so each outcome has its own numbers:
    // an undo gives 0 and 2, a redo gives 2 and 0, and a key that does nothing leaves 1 and 1.
    state::undo_or_redo(frame.app, false);
    frame.harness.press_key(c.key, c.modifiers);
    EXPECT_EQ(frame.app.document->undo.size(), c.undo_left);
    EXPECT_EQ(frame.app.document->redo.size(), c.redo_left);
  }
}

// The same keys go to two frames. With a focused field they must not touch the tool, the marks or
// the undo steps; without one they do act, which shows that the first half is not passing for lack
// of anything to change.
TEST(FrameShortcuts, KeysTypedIntoAFocusedFieldLeaveToolAndMarksAlone) {
  Frame frame(/*with_text_field=*/true);
  frame.app.document = test_document();
  frame.app.editing.tool = state::Tool::Select;
  // A selected mark gives Delete and Backspace something to remove if they get past the field.
  frame.app.per_document.selected_mark = frame.app.document->marks.at(0).id;
  frame.harness.run_frames(2);
  // Makes sure the field really has the keyboard; otherwise the checks below would not be about a
  // focused field.
  ASSERT_TRUE(frame.harness.io().WantTextInput);

  frame.harness.press_key(GLFW_KEY_H);
  frame.harness.type_text("h");
  frame.harness.press_key(GLFW_KEY_DELETE);
  frame.harness.press_key(GLFW_KEY_BACKSPACE);
  frame.harness.press_key(GLFW_KEY_Z, {.ctrl = true});

  EXPECT_EQ(frame.app.editing.tool, state::Tool::Select);
  EXPECT_EQ(frame.app.document->marks.size(), 1u);
  ASSERT_GE(frame.app.document->marks.size(), 1u);
  EXPECT_EQ(frame.app.document->marks[0].x, 10.0f);
  EXPECT_TRUE(frame.app.document->undo.empty());

  // Without the field the same keys act.
  Frame plain;
  plain.app.document = test_document();
  plain.app.editing.tool = state::Tool::Select;
  plain.app.per_document.selected_mark = plain.app.document->marks.at(0).id;
  plain.harness.press_key(GLFW_KEY_DELETE);
  EXPECT_TRUE(plain.app.document->marks.empty());
  plain.harness.press_key(GLFW_KEY_H);
  EXPECT_EQ(plain.app.editing.tool, state::Tool::Hand);
}

TEST(FrameShortcuts, EscapeGoesInItsOrderOfPrecedence) {
  // tool to text_field describe the state before Escape, and the four fields ending in _after what
  // must be left of it.
  struct Case {
    const char* name;
    state::Tool tool;
    bool placement;
    bool menu_open;
    bool text_field;
    state::Tool tool_after;
    bool placement_after;
    bool selection_after;
    bool menu_after;
  };
  // An open menu takes Escape for itself, so with Draw the tool, the stamp and the selection all
  // stay. The Hand tool is the exception: the menu closes and the rest is cleared in the same
  // press. A focused field protects only the tool; the waiting placement and the selection still
  // go.
  const Case cases[] = {
      {"Hand returns to Select", state::Tool::Hand, false, false, false, state::Tool::Select, false,
       false, false},
      {"a waiting stamp is dropped", state::Tool::Stamp, true, false, false, state::Tool::Select,
       false, false, false},
      {"an open menu only closes", state::Tool::Draw, true, true, false, state::Tool::Draw, true,
       true, false},
      {"Hand with the menu open", state::Tool::Hand, true, true, false, state::Tool::Select, false,
       false, false},
      {"a focused field keeps the tool", state::Tool::Draw, true, false, true, state::Tool::Draw,
       false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame(c.text_field);
    frame.app.document = test_document();
    frame.harness.run_frames(2);
    frame.app.editing.tool = c.tool;
    // A mark is selected in every case, so a false selection_after means that Escape cleared it.
    frame.app.per_document.selected_mark = frame.app.document->marks.at(0).id;
    if (c.placement) frame.app.per_document.pending_placement = state::PendingPlacement{};
    if (c.menu_open) {
      frame.app.ribbon.open_menu = state::RibbonMenu::Signature;
      frame.app.ribbon.menu_anchor = {10, 10, 50, 30};
    }
    frame.harness.press_key(GLFW_KEY_ESCAPE);
    EXPECT_EQ(frame.app.editing.tool, c.tool_after);
    EXPECT_EQ(frame.app.per_document.pending_placement.has_value(), c.placement_after);
    EXPECT_EQ(frame.app.per_document.selected_mark.has_value(), c.selection_after);
    EXPECT_EQ(frame.app.ribbon.open_menu.has_value(), c.menu_after);
  }
}

// A focused field keeps Escape from changing the tool, as the table above shows, but it must not
// keep the reader in read mode.
TEST(FrameShortcuts, EscapeEndsReadModeEvenFromAField) {
  Frame frame(/*with_text_field=*/true);
  frame.app.document = test_document();
  frame.app.frame.read_mode = true;
  frame.harness.run_frames(2);
  frame.harness.press_key(GLFW_KEY_ESCAPE);
  EXPECT_FALSE(frame.app.frame.read_mode);
}

// The first half runs with no document, where saving must do nothing while the ribbon and Open
// keys still work. The keys share one Frame, so each step builds on the state left by those before
// it.
TEST(FrameShortcuts, CommandKeysWithAndWithoutADocument) {
  Frame frame;
  frame.harness.press_key(GLFW_KEY_S, {.ctrl = true});
  EXPECT_EQ(frame.saves, 0);  // nothing to save
  frame.harness.press_key(GLFW_KEY_F1, {.ctrl = true});
  EXPECT_TRUE(frame.app.ribbon.ribbon_collapsed);
  frame.harness.press_key(GLFW_KEY_F1, {.super = true});
  EXPECT_TRUE(frame.app.ribbon.ribbon_collapsed);  // Ctrl itself, not the command key of a Mac
  // The answer is queued before the key, because the dialog is asked for while the key press is
  // handled.
  frame.dialogs.queue(platform::testing::DialogAnswer::cancelled());
  frame.harness.press_key(GLFW_KEY_O, {.ctrl = true});
  ASSERT_EQ(frame.dialogs.asked().size(), 1u);
  EXPECT_EQ(frame.dialogs.asked()[0].kind, platform::testing::DialogKind::open_file);

  frame.app.document = test_document();
  frame.harness.press_key(GLFW_KEY_S, {.ctrl = true});
  EXPECT_EQ(frame.saves, 1);
  frame.harness.press_key(GLFW_KEY_B, {.ctrl = true});
  // The panel opens on its tab at once, but the bookmark itself has to wait until the outline is
  // read, so it is checked only further down.
  EXPECT_TRUE(frame.app.panels.side_panel_open);
  EXPECT_EQ(frame.app.panels.side_tab, 1);
  // Once the file's outline is read.
  state::take_outline_read(frame.app, true);
  frame.harness.run_frames(1);
  // The Bookmarks tab takes the request: a bookmark for the page in view, being named.
  EXPECT_FALSE(frame.app.panels.add_bookmark_request);
  // An ASSERT, since the next line looks inside this optional.
  ASSERT_TRUE(frame.app.document->edits.bookmarks);
  EXPECT_EQ(frame.app.document->edits.bookmarks->size(), 1u);
  EXPECT_TRUE(frame.app.per_document.bookmark_rename);
  // Last: the Find field then holds the keyboard, and page shortcuts wait.
  frame.harness.press_key(GLFW_KEY_F, {.ctrl = true});
  EXPECT_TRUE(frame.app.per_document.find.open);
}

TEST(FrameShortcuts, AFileDialogThatCannotBeShownSaysWhy) {
  Frame frame;
  frame.harness.run_frames(1);
  frame.dialogs.queue(
      platform::testing::DialogAnswer::unavailable(std::string(platform::NO_FILE_DIALOG)));
  frame.harness.press_key(GLFW_KEY_O, {.ctrl = true});
  frame.harness.run_frames(1);
  // The reason given by the dialog becomes the notice word for word.
  EXPECT_EQ(frame.app.frame.notice, platform::NO_FILE_DIALOG);
  // A dialog the user cancels says nothing.
  frame.app.frame.notice.reset();
  frame.dialogs.queue(platform::testing::DialogAnswer::cancelled());
  frame.harness.press_key(GLFW_KEY_O, {.ctrl = true});
  frame.harness.run_frames(1);
  EXPECT_FALSE(frame.app.frame.notice);
}

TEST(FrameWindowTitle, MarksAChangedDocumentAndIsSentOnlyWhenItChanges) {
  Frame frame;
  ASSERT_FALSE(frame.window.titles.empty());
  EXPECT_EQ(frame.window.titles.back(), "Corvel PDF");
  // Counted once the first title is out, so the checks below measure only what is sent after it.
  const std::size_t sent = frame.window.titles.size();
  frame.harness.run_frames(3);
  EXPECT_EQ(frame.window.titles.size(), sent);

  frame.app.document = test_document();
  frame.harness.run_frames(1);
  EXPECT_EQ(frame.window.titles.back(), "Brief.pdf \u00b7 Corvel PDF");
  change(*frame.app.document);
  frame.harness.run_frames(2);
  EXPECT_EQ(frame.window.titles.back(), "* Brief.pdf \u00b7 Corvel PDF");
  // Three more frames with a document but only two titles: one for opening it and one for the
  // star. An unchanged title is not sent again.
  EXPECT_EQ(frame.window.titles.size(), sent + 2);
  // Undoing the only change takes the star away, so the mark follows whether a change remains, not
  // whether one was ever made.
  frame.harness.press_key(GLFW_KEY_Z, {.ctrl = true});
  EXPECT_EQ(frame.window.titles.back(), "Brief.pdf \u00b7 Corvel PDF");
}

TEST(FrameShortcuts, NothingIsEditedOrDrawnButPageOneUntilTheOwnItemsAreRead) {
  Frame frame;
  frame.harness.run_frames(1);
  auto shown = state::load_document_shown_first(
      base::share(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2))), std::nullopt,
      "Brief.pdf");
  // items_later says that the document can be shown while its own items are still unread, the
  // state this test needs.
  ASSERT_TRUE(shown && shown->items_later);
  // The test plays the worker: it keeps the sending end, so the items stay unread until it sends
  // them.
  auto [told, answer] = base::channel<base::Result<state::LaterReading>>();
  shown->document.items_reading = std::make_shared<state::ItemsBeingRead>(state::ItemsBeingRead{
      std::move(answer), state::StopWhenDropped(std::make_shared<std::atomic<bool>>())});
  frame.app.document.emplace(std::move(shown->document));
  // With this tool a click on the page would add a mark, so an edit that got through would show in
  // marks and undo.
  frame.app.editing.tool = state::Tool::Comment;
  const ImVec2 middle{frame.harness.io().DisplaySize.x / 2, frame.harness.io().DisplaySize.y / 2};

  frame.harness.click_at(middle);
  frame.harness.press_key(GLFW_KEY_A, {.ctrl = true});
  frame.harness.run_frames(2);
  EXPECT_TRUE(frame.app.document->marks.empty());
  EXPECT_TRUE(frame.app.document->undo.empty());
  EXPECT_FALSE(frame.app.render.render_queue);  // no page asked for before its items are known

  // Does the worker's reading here, on the same bytes the document holds; the next frames take the
  // answer.
  told.send(state::read_later_items(frame.app.document->bytes));
  frame.harness.run_frames(2);
  EXPECT_FALSE(frame.app.document->items_reading);
  EXPECT_TRUE(frame.app.render.render_queue);
  // Chosen again so that the second click does not depend on the tool the earlier keys and frames
  // left.
  frame.app.editing.tool = state::Tool::Comment;
  frame.harness.click_at(middle);
  frame.harness.run_frames(2);
  EXPECT_EQ(frame.app.document->marks.size(), 1u);  // the same click, once the items are in
}

TEST(FrameShortcuts, NothingIsEditedAfterADiscardUntilTheOlderBytesAreBack) {
  Frame frame;
  frame.app.document = test_document();
  frame.harness.run_frames(1);
  // The older copy's parse, held until the test sends it.
  auto [told, answer] = base::channel<base::Result<state::WordsParse>>();
  // The document has not been changed, so its own bytes can stand for the older copy and the
  // number of marks is the same once they are back.
  const base::SharedBytes older = frame.app.document->bytes;
  // While this is set the document takes no edits. The origin is taken from the document now open
  // and travels with the awaited answer.
  frame.app.jobs.discard_read.emplace(
      state::ServerWordsRead{state::job_origin(*frame.app.document), std::move(answer)});
  frame.app.editing.tool = state::Tool::Comment;
  const ImVec2 middle{frame.harness.io().DisplaySize.x / 2, frame.harness.io().DisplaySize.y / 2};
  // test_document brings a mark of its own, so the checks compare with this count instead of 0.
  const std::size_t marks = frame.app.document->marks.size();

  frame.harness.click_at(middle);
  frame.harness.press_key(GLFW_KEY_A, {.ctrl = true});
  frame.harness.run_frames(2);
  EXPECT_EQ(frame.app.document->marks.size(), marks) << "the frames came, and took no edit";
  EXPECT_TRUE(frame.app.document->undo.empty());

  auto parse = state::parse_server_copy(older);
  ASSERT_TRUE(parse);
  // Sends the bytes along with their parse, as the pair that the discard is waiting for.
  told.send(state::WordsParse{older, std::move(parse).value()});
  frame.harness.run_frames(2);
  // Cleared once the answer is taken, and with it the hold on edits: the same click now adds
  // exactly one mark.
  EXPECT_FALSE(frame.app.jobs.discard_read);
  frame.app.editing.tool = state::Tool::Comment;
  frame.harness.click_at(middle);
  frame.harness.run_frames(2);
  EXPECT_EQ(frame.app.document->marks.size(), marks + 1);
}

}  // namespace
}  // namespace pdf::frame
