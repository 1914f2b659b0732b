/*
 * Checks that edits to a document can be undone and redone, and that the document knows whether it
 * differs from its saved state. Each test builds a three-page document in memory, changes its
 * fields directly and then steps through the history. push_undo has to come before a change,
 * because it stores the state that an undo returns to; undo_or_redo then goes back with false and
 * forward with true. is_modified is a separate question: it compares the document with the
 * snapshot in `saved` and takes no notice of the length of the history.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"

namespace pdf::state {
namespace {

using pdfedit::Mark;

// A document of three file pages with nothing changed, without a parse.
Document fresh_document() {
  Document document;
  for (std::uint64_t i = 0; i < 3; ++i) {
    document.pages.push_back(pdfedit::PageEntry{pdfedit::FilePage{i}, i + 1, 0});
  }
  // The loop gives file pages 0, 1 and 2 the keys 1, 2 and 3 by hand, so the counter has to be
  // moved past them here or the next page would share a key.
  document.next_page_key = 4;
  add_mark(document, 1, 10, 20, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
  // Taken after the mark is added, so the mark belongs to the saved state and the document starts
  // out unmodified.
  document.saved = take_snapshot(document);
  return document;
}

TEST(StateUndo, KeepsTwoHundredSnapshots) {
  Document document = fresh_document();
  // One push more than the limit. The snapshots hold x as it was before each edit: 10, then 100,
  // 101 and so on up to 299. Dropping the one with 10 leaves 200, with 100 at the front.
  for (int i = 0; i < 201; ++i) {
    push_undo(document);
    ASSERT_GE(document.marks.size(), 1u);
    document.marks[0].x = static_cast<float>(i + 100);
  }
  // Two hundred steps back is what the user is promised, whatever the constant says.
  ASSERT_EQ(document.undo.size(), 200u);
  ASSERT_GE(document.undo.front().marks.size(), 1u);
  // The snapshot from before the first edit is gone; the oldest kept is from before the second.
  EXPECT_EQ(document.undo.front().marks[0].x, 100.0f);
}

TEST(StateUndo, AnEditAfterUndoEmptiesRedo) {
  App app;
  app.document = fresh_document();
  Document& document = *app.document;
  push_undo(document);
  ASSERT_GE(document.marks.size(), 1u);
  document.marks[0].x = 50;
  undo_or_redo(app, false);
  EXPECT_EQ(document.marks[0].x, 10.0f);
  ASSERT_EQ(document.redo.size(), 1u);

  // A new edit starts from the undone state, where x is 10 again, so the step that could have been
  // redone no longer follows from it and is dropped.
  push_undo(document);
  document.marks[0].y = 99;
  EXPECT_TRUE(document.redo.empty());
  undo_or_redo(app, true);  // nothing to redo
  EXPECT_EQ(document.marks[0].y, 99.0f);
}

TEST(StateUndo, RedoAppendsWithoutTheLimitOrEmptyingRedo) {
  App app;
  app.document = fresh_document();
  Document& document = *app.document;
  for (int i = 0; i < 200; ++i) {
    push_undo(document);
    ASSERT_GE(document.marks.size(), 1u);
    document.marks[0].x += 1;
  }
  undo_or_redo(app, false);
  undo_or_redo(app, false);
  // Selected only after the two undos, so that the empty selection below is the work of the redo.
  // The counts run from 200 undo steps to 198 with 2 to redo, then to 199 with 1.
  app.per_document.selected_mark = 1;
  undo_or_redo(app, true);
  EXPECT_EQ(document.undo.size(), 199u);
  EXPECT_EQ(document.redo.size(), 1u);
  EXPECT_FALSE(app.per_document.selected_mark);
}

TEST(StateUndo, UndoWithNothingToUndoLeavesTheSelection) {
  App app;
  app.document = fresh_document();
  // With an empty history the call returns without touching the selection; only a step that really
  // replaces the marks has to clear it.
  app.per_document.selected_mark = 1;
  undo_or_redo(app, false);
  EXPECT_EQ(app.per_document.selected_mark, 1u);
}

TEST(StateUndo, MarkIdsNeverGoBack) {
  App app;
  app.document = fresh_document();
  Document& document = *app.document;
  push_undo(document);
  std::uint64_t added = *add_mark(document, 2, 1, 1, pdfedit::Redact{5, 5});
  // The undo takes the added mark away but leaves the id counter where it was, so an id held from
  // before the undo can't come to mean another mark.
  undo_or_redo(app, false);
  ASSERT_EQ(document.marks.size(), 1u);
  std::uint64_t next = *add_mark(document, 2, 1, 1, pdfedit::Redact{5, 5});
  EXPECT_GT(next, added);

  // Deleting the newest mark does not free its id either.
  app.per_document.selected_mark = next;
  delete_selected_marks(app);
  EXPECT_GT(*add_mark(document, 2, 1, 1, pdfedit::Redact{5, 5}), next);
}

TEST(StateUndo, UndoBringsBackPageKeys) {
  App app;
  app.document = fresh_document();
  Document& document = *app.document;
  push_undo(document);
  document.pages.push_back(
      pdfedit::PageEntry{pdfedit::Blank{200, 300}, document.next_page_key++, 0});
  EXPECT_EQ(document.pages.back().page_key, 4u);
  EXPECT_EQ(document.next_page_key, 5u);
  // Unlike mark ids, the page key counter is part of the snapshot. It has to go back from 5 to 4,
  // because is_modified compares it and would otherwise report a change after a full undo.
  undo_or_redo(app, false);
  EXPECT_EQ(document.next_page_key, 4u);
  EXPECT_FALSE(is_modified(document));
}

TEST(StateUndo, NonFiniteCoordinatesNeverEnterAMark) {
  Document document = fresh_document();
  std::uint64_t last = document.last_mark_id;
  // A NaN position and an infinite size are both turned down before an id is used up, so a refused
  // mark leaves no trace in the document.
  EXPECT_FALSE(add_mark(document, 1, std::nanf(""), 0, pdfedit::Redact{5, 5}));
  EXPECT_FALSE(add_mark(document, 1, 0, 0, pdfedit::Redact{INFINITY, 5}));
  EXPECT_EQ(document.last_mark_id, last);
  EXPECT_FALSE(is_modified(document));
}

struct ModifiedCase {
  const char* name;
  // A plain function pointer is enough because the lambdas capture nothing. A change may also
  // write to `saved`, when a case needs a certain value on both sides.
  void (*change)(Document&);
  bool modified;
};

TEST(StateModified, ComparesWithTheSavedSnapshot) {
  const ModifiedCase cases[] = {
      {"nothing", [](Document&) {}, false},
      {"a move and its reverse",
       [](Document& d) {
         // 7.25 has an exact float form, so 10 + 7.25 - 7.25 is 10 again with no rounding left
         // over to look like a change.
         d.marks[0].x += 7.25f;
         d.marks[0].x -= 7.25f;
       },
       false},
      {"a move to minus zero",
       [](Document& d) {
         // The two zeros have different bits but compare equal, so this case fails if marks are
         // ever compared byte by byte.
         d.marks[0].x = 0.0f;
         d.saved.marks[0].x = -0.0f;
       },
       false},
      {"turning the view", [](Document& d) { d.view_turns = 3; }, false},
      {"a new mark id only", [](Document& d) { d.last_mark_id += 5; }, false},
      {"an empty page-label list", [](Document& d) { d.edits.page_labels.emplace(); }, true},
      {"a quarter turn", [](Document& d) { d.pages[1].quarter_turns = 1; }, true},
      {"another page order", [](Document& d) { std::swap(d.pages[0], d.pages[1]); }, true},
      {"a blank page of another size",
       [](Document& d) {
         // Both sides hold a Blank, so the kind of origin agrees and just the height, 100 against
         // 101, can tell them apart.
         d.pages[2].origin = pdfedit::Blank{100, 100};
         d.saved.pages[2].origin = pdfedit::Blank{100, 101};
       },
       true},
      {"the next page key", [](Document& d) { d.next_page_key = 9; }, true},
      {"a mark's kind",
       [](Document& d) { std::get<pdfedit::Highlight>(d.marks[0].kind).opacity = 1; }, true},
      {"replaced bytes", [](Document& d) { d.replaced_bytes = base::share(base::Bytes{1}); }, true},
      {"redaction label", [](Document& d) { d.edits.redaction_label = "X"; }, true},
  };
  for (const ModifiedCase& c : cases) {
    // Built anew for each case, since a change can alter the saved snapshot as well as the
    // document.
    Document document = fresh_document();
    c.change(document);
    EXPECT_EQ(is_modified(document), c.modified) << c.name;
  }
}

TEST(StateModified, MarksInAnotherOrderAreAChange) {
  Document document = fresh_document();
  add_mark(document, 2, 1, 1, pdfedit::Redact{5, 5});
  // Saved again with both marks in it, so that their order is the one thing that differs after the
  // swap.
  document.saved = take_snapshot(document);
  ASSERT_GE(document.marks.size(), 2u);
  std::swap(document.marks[0], document.marks[1]);
  EXPECT_TRUE(is_modified(document));
}

}  // namespace
}  // namespace pdf::state
