/*
 * Checks how a file's bookmarks are read on a worker and reach the document. start_outline_read
 * begins the reading, take_outline_read(app, true) collects it, and known_bookmarks then gives the
 * list with targets as page keys. Between the two calls the document may be edited, closed or
 * replaced, so the tests change it there and check what is accepted. Edited bookmarks take
 * precedence over the outline from the file, and an answer for other bytes is dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "pdf/state/app.hpp"
#include "pdf/state/document_windows.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/testing/corpus.hpp"

namespace pdf::state {
namespace {

Document corpus_document(const std::string& name) {
  std::ifstream in(pdfedit::testing::corpus_file(name), std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  base::Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto loaded = load_document(std::move(bytes), std::nullopt, name);
  EXPECT_TRUE(loaded.ok());
  return std::move(*loaded);
}

constexpr const char* kFiveBookmarks = "outlines_mistitled_outlines_example.pdf";

// The bookmarks once the file's outline is read, as the window reads it.
std::vector<pdfedit::Bookmark> read_outline(Document& document) {
  // The reading works on an App, so the document is moved in and back out again. Whatever was put
  // into it comes back to the caller, and value() throws if no bookmarks are known by then.
  App app;
  app.document.emplace(std::move(document));
  start_outline_read(app);
  take_outline_read(app, true);
  document = std::move(*app.document);
  return known_bookmarks(document).value();
}

// Targets follow page keys, so they survive reordering, become empty when the page is gone, and an
// edit can be undone back to the file's five entries.
TEST(ReadOutline, follows_the_page_order_and_undo_returns_to_the_file) {
  Document document = corpus_document(kFiveBookmarks);
  auto file = read_outline(document);
  ASSERT_EQ(file.size(), 5u);
  EXPECT_EQ(file[0].title, "First");
  ASSERT_GE(document.pages.size(), 2u);
  EXPECT_EQ(file[0].target, document.pages[1].page_key);  // as pypdf reads it
  // Moving the second page last keeps the bookmark on it; removing it leaves it on none.
  std::rotate(document.pages.begin() + 1, document.pages.begin() + 2, document.pages.end());
  // The rotation moves the second page behind the others: keys 1, 2, 3, 4 would become 1, 3, 4, 2.
  EXPECT_EQ(read_outline(document)[0].target, document.pages.back().page_key);
  const pdfedit::PageEntry moved = document.pages.back();
  document.pages.pop_back();
  EXPECT_EQ(read_outline(document)[0].target, std::nullopt);
  document.pages.push_back(moved);

  // The snapshot must be taken before the edit, or restoring it would bring back the edited list.
  push_undo(document);
  document.edits.bookmarks = std::vector<pdfedit::Bookmark>{{std::nullopt, "Mine", {}, {}}};
  EXPECT_EQ(read_outline(document).size(), 1u);
  restore_snapshot(document, document.undo.back());
  EXPECT_EQ(read_outline(document).size(), 5u);
}

TEST(ReadOutline, runs_off_the_window_and_answers_only_for_its_document_keeping_edits) {
  const std::vector<pdfedit::Bookmark> mine = {{std::nullopt, "Mine", {}, {}}};
  // The change named by each case runs after the reading has started and before its answer is
  // taken.
  struct Case {
    const char* name;
    std::function<void(App&)> meanwhile;
    bool outline_taken;  // the file's five entries are in the document now
    std::size_t shown;   // bookmarks shown once the answer was taken
  };
  // In the second case the outline is stored although one bookmark is shown, because the edit
  // wins. In the third, the entry already there is kept and the five read ones are discarded.
  const Case cases[] = {
      {"nothing", [](App&) {}, true, 5},
      {"bookmarks edited", [&](App& app) { app.document->edits.bookmarks = mine; }, true, 1},
      {"outline put in already",
       [](App& app) {
         app.document->outline = std::vector<pdfedit::OutlineEntry>{{std::nullopt, "Kept", {}, {}}};
       },
       false, 1},
      {"bytes changed",
       [](App& app) {
         // The copy has equal contents but is another object, so this case checks that an answer
         // belongs to one particular buffer.
         app.document->bytes = std::make_shared<const base::ByteBuffer>(*app.document->bytes);
       },
       false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app;
    app.document.emplace(corpus_document(kFiveBookmarks));
    start_outline_read(app);
    ASSERT_TRUE(app.jobs.outline_reading);
    EXPECT_FALSE(app.document->outline) << "read on the worker, not here";
    EXPECT_FALSE(known_bookmarks(*app.document));
    start_outline_read(app);  // asked again each frame: still one reading
    c.meanwhile(app);
    // Returns true even when the answer is thrown away: the reading is over either way.
    EXPECT_TRUE(take_outline_read(app, true));
    EXPECT_FALSE(app.jobs.outline_reading);
    EXPECT_EQ(app.document->outline && app.document->outline->size() == 5, c.outline_taken);
    if (c.shown == 0) {
      EXPECT_FALSE(known_bookmarks(*app.document)) << "asked again of the new bytes";
    } else {
      EXPECT_EQ(known_bookmarks(*app.document)->size(), c.shown);
    }
  }
  // A document closed meanwhile, or replaced by another, gets nothing of the first one's.
  for (const bool replaced : {false, true}) {
    App app;
    app.document.emplace(corpus_document(kFiveBookmarks));
    start_outline_read(app);
    app.document.reset();
    // The same file again, so equal contents must not be enough for the old answer to be accepted.
    if (replaced) app.document.emplace(corpus_document(kFiveBookmarks));
    EXPECT_TRUE(take_outline_read(app, true));
    EXPECT_EQ(app.document.has_value(), replaced);
    if (replaced) EXPECT_FALSE(app.document->outline);
  }
}

// The dialog opens before the bookmarks are known and has to be filled in later, even if the bytes
// change during the reading.
TEST(ReadOutline, manage_pages_opened_while_it_is_read_gets_the_bookmarks_to_split_at) {
  for (const bool bytes_changed : {false, true}) {
    SCOPED_TRACE(bytes_changed);
    App app;
    app.document.emplace(corpus_document(kFiveBookmarks));
    app.dialogs.manage_pages = open_manage_pages(*app.document);
    start_outline_read(app);
    EXPECT_TRUE(app.dialogs.manage_pages->outline_reading);
    EXPECT_TRUE(app.dialogs.manage_pages->outline.empty());
    // New bytes make the reading start again on them.
    if (bytes_changed)
      app.document->bytes = std::make_shared<const base::ByteBuffer>(*app.document->bytes);
    take_outline_read(app, true);
    // With new bytes the first answer is dropped and another reading is under way, because the
    // dialog still waits for one. With the same bytes nothing is left to read, and the second call
    // below changes nothing.
    EXPECT_EQ(app.jobs.outline_reading.has_value(), bytes_changed);
    take_outline_read(app, true);
    EXPECT_FALSE(app.dialogs.manage_pages->outline_reading);
    ASSERT_EQ(app.dialogs.manage_pages->outline.size(), 5u);
    EXPECT_EQ(app.dialogs.manage_pages->outline[0].title, "First");
    ASSERT_GE(app.document->pages.size(), 2u);
    EXPECT_EQ(app.dialogs.manage_pages->outline[0].target, app.document->pages[1].page_key);
  }
}

}  // namespace
}  // namespace pdf::state
