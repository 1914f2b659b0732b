/*
 * Presses keys in a window running the whole frame update and checks what they scroll or copy.
 * Reader loads a built PDF and owns the app, the test window and the harness that calls update for
 * each frame, so a test presses a key and then reads the scroll offset, the visible pages or the
 * clipboard. The reading tests cover the keys moving the view and the fields and dialogs that hold
 * them back. The copy tests run one table of keys twice, over selected page text and over words in
 * a text box being edited.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

#include "pdf/frame/update.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"

namespace pdf::frame {
namespace {

using frame_testing::TestWindow;
using ui::testing::Modifiers;

// The whole frame update over a document of `pages` Letter pages at 100 %.
struct Reader {
  // The harness callback captures this, so a Reader must stay where it was built.
  explicit Reader(int pages) : harness([this] { update(app, window, hooks); }) {
    app.jobs.update.emplace();  // no update check in tests
    auto loaded =
        state::load_document(pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages)),
                             std::nullopt, "Long.pdf");
    app.document.emplace(std::move(loaded).value());
    // Lets the view lay out the new document, so that viewport_rect and visible_pages are filled
    // before a test reads them.
    harness.run_frames(3);
  }
  float scroll() const { return app.view.scroll.y; }
  // Page indexes count from 0: with 30 pages the last has index 29, and 29 + 1 equals the size.
  // The empty check comes first because back() needs an element.
  bool last_page_shown() const {
    return !app.view.visible_pages.empty() &&
           app.view.visible_pages.back().index + 1 == app.document->pages.size();
  }

  state::App app;
  TestWindow window;
  FrameHooks hooks;
  // Declared last so that it is built after, and destroyed before, the members its callback uses.
  ui::testing::FrameHarness harness;
};

TEST(FrameReadingKeys, PageKeysMoveTheViewByAScreenAndHomeAndEndGoToTheEnds) {
  Reader reader(30);
  ASSERT_EQ(reader.scroll(), 0);
  const float screen = reader.app.view.viewport_rect.height;
  // A tiny or empty viewport would let the one-pixel tolerances below pass without any real
  // movement.
  ASSERT_GT(screen, 100);

  reader.harness.press_key(GLFW_KEY_PAGE_DOWN);
  reader.harness.run_frames(1);
  EXPECT_NEAR(reader.scroll(), screen, 1.0f);
  reader.harness.press_key(GLFW_KEY_PAGE_DOWN);
  reader.harness.run_frames(1);
  EXPECT_NEAR(reader.scroll(), 2 * screen, 1.0f);
  reader.harness.press_key(GLFW_KEY_PAGE_UP);
  reader.harness.run_frames(1);
  EXPECT_NEAR(reader.scroll(), screen, 1.0f);

  reader.harness.press_key(GLFW_KEY_DOWN);
  reader.harness.run_frames(1);
  // The view stood one screen down before the arrow key, so what lies beyond that is the arrow's
  // own step.
  const float line = reader.scroll() - screen;
  EXPECT_GT(line, 0);
  EXPECT_LT(line, screen) << "an arrow moves by a line, not a screen";

  reader.harness.press_key(GLFW_KEY_END);
  reader.harness.run_frames(1);
  EXPECT_TRUE(reader.last_page_shown());
  EXPECT_EQ(reader.app.per_document.current_page, 29u);
  // The offset is held at the end of the document, so another Page Down must not scroll the last
  // page out of view.
  reader.harness.press_key(GLFW_KEY_PAGE_DOWN);
  reader.harness.run_frames(1);
  EXPECT_TRUE(reader.last_page_shown()) << "nothing lies past the end";

  reader.harness.press_key(GLFW_KEY_HOME);
  reader.harness.run_frames(1);
  EXPECT_EQ(reader.scroll(), 0);
  EXPECT_EQ(reader.app.per_document.current_page, 0u);
}

TEST(FrameReadingKeys, KeysLeaveTheViewWhereItIsWhileAFieldOrADialogHasThem) {
  struct Case {
    const char* name;
    std::function<void(Reader&)> open;
    // Whether the opened part takes typed text. Only the Find field does, so the other cases show
    // that an open window holds the keys back even when no field has the focus.
    bool takes_text = false;
  };
  const Case cases[] = {
      {"the Find field", [](Reader& r) { r.harness.press_key(GLFW_KEY_F, {.ctrl = true}); }, true},
      {"the Keyboard shortcuts dialog, which has no field",
       [](Reader& r) { r.app.dialogs.shortcuts_window_open = true; }},
      {"the Certify window, no field chosen", [](Reader& r) { r.app.dialogs.certify.emplace(); }},
      {"the Manage pages window",
       [](Reader& r) { r.app.dialogs.manage_pages = state::open_manage_pages(*r.app.document); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader(30);
    c.open(reader);
    reader.harness.run_frames(30);  // the Find bar slides open; a window settles
    ASSERT_EQ(reader.harness.io().WantTextInput, c.takes_text);
    // Each of these would move a view standing at the top, so a key that got through shows as an
    // offset other than 0.
    for (int key : {GLFW_KEY_PAGE_DOWN, GLFW_KEY_END, GLFW_KEY_DOWN}) {
      reader.harness.press_key(key);
      reader.harness.run_frames(1);
      EXPECT_EQ(reader.scroll(), 0) << "key " << key;
    }
    EXPECT_FALSE(reader.last_page_shown());
  }
}

struct CopyKey {
  const char* name;
  int key;
  Modifiers modifiers;
  bool copies;
};
// The last two rows show that Insert copies only with Ctrl: with Shift or alone it must leave the
// clipboard as it was.
const CopyKey kCopyKeys[] = {
    {"Ctrl+C", GLFW_KEY_C, {.ctrl = true}, true},
    {"Ctrl+Insert", GLFW_KEY_INSERT, {.ctrl = true}, true},
    {"Shift+Insert pastes elsewhere", GLFW_KEY_INSERT, {.shift = true}, false},
    {"Insert alone", GLFW_KEY_INSERT, {}, false},
};

TEST(FrameCopyKeys, EveryCopyKeyCopiesTheSelectedPageText) {
  for (const CopyKey& c : kCopyKeys) {
    SCOPED_TRACE(c.name);
    Reader reader(2);
    // ImGui's clipboard calls work on the current context, so the harness's own has to be current
    // before the text is set or read.
    ImGui::SetCurrentContext(reader.harness.context());
    ImGui::SetClipboardText("before");
    ASSERT_GE(reader.app.document->pages.size(), 1u);
    // Put in place directly instead of by dragging; the clipboard is expected to hold exactly the
    // text stored here.
    reader.app.per_document.text_selection =
        state::TextSelection{reader.app.document->pages[0].page_key, {}, "Page 1 words"};
    reader.harness.press_key(c.key, c.modifiers);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), c.copies ? "Page 1 words" : "before");
    EXPECT_EQ(reader.app.ribbon.status_text, c.copies ? "Copied" : "");
  }
}

TEST(FrameCopyKeys, EveryCopyKeyCopiesTheWordsSelectedInATextBox) {
  for (const CopyKey& c : kCopyKeys) {
    SCOPED_TRACE(c.name);
    Reader reader(1);
    state::set_tool(reader.app, state::Tool::TextBox);
    reader.harness.run_frames(1);
    ASSERT_FALSE(reader.app.view.visible_pages.empty());
    const render::Rect page = reader.app.view.visible_pages.front().rect;
    // A click 100 pixels in from the page's corner with the TextBox tool starts a box, which then
    // takes the typed words.
    reader.harness.click_at({page.x + 100, page.y + 100});
    reader.harness.type_text("boxed words");
    reader.harness.run_frames(1);
    ASSERT_TRUE(reader.app.per_document.editing_mark);
    // Selects the words inside the box; without a selection there would be nothing for the copy
    // keys to take.
    reader.harness.press_key('A', {.ctrl = true});
    ImGui::SetCurrentContext(reader.harness.context());
    ImGui::SetClipboardText("before");
    reader.harness.press_key(c.key, c.modifiers);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), c.copies ? "boxed words" : "before");
    EXPECT_TRUE(reader.app.per_document.editing_mark) << "the box is still being edited";
  }
}

}  // namespace
}  // namespace pdf::frame
