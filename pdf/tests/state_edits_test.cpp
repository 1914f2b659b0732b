/*
 * Exercises the edits made on an open document: filling form fields, changing the page's own
 * words, typing boxes and comments, and deleting a selection. Each test builds an App around a
 * one-page document, alters marks directly in place of typing, ends the edit and counts the marks
 * and undo steps left. For form fields and page words, an edit that changed nothing must take back
 * its mark and the snapshot it pushed, and leave other snapshots alone. Snapshots are told apart
 * by serial, so a test reads the serial before it ends the edit.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"

namespace pdf::state {
namespace {

// Only the id and value vary. Two calls with the same id mean the same place, while "u2" gets a
// mark of its own although its position and size match those of "u1".
pdfedit::Field blank_line(std::string id = "u1", std::string value = "") {
  pdfedit::Field field;
  field.id = std::move(id);
  field.kind = pdfedit::FieldKind::Underscore;
  field.x = 72;
  field.y = 100;
  field.width = 200;
  field.height = 14;
  field.baseline = 102;
  field.font_size = 11;
  field.value = std::move(value);
  return field;
}

App app_with_document() {
  App app;
  Document document;
  document.pages = {pdfedit::PageEntry{pdfedit::FilePage{0}, 1, 0}};
  document.next_page_key = 2;
  // Taken after the page is in place, so the saved state matches the document a test receives and
  // it starts out unmodified.
  document.saved = take_snapshot(document);
  app.document = std::move(document);
  return app;
}

// The reference points into the document's mark list, so use it at once and do not hold it while
// an edit begins or ends, which may add or remove marks. A mark of another kind makes std::get
// throw.
pdfedit::FormField& form_of(App& app, std::uint64_t id) {
  for (pdfedit::Mark& m : app.document->marks)
    if (m.id == id) return std::get<pdfedit::FormField>(m.kind);
  throw std::logic_error("no such mark");
}

TEST(StateFieldEdit, ClickedAwayLeavesNoMarkAndNoUndoStep) {
  App app = app_with_document();
  begin_field_edit(app, 1, blank_line());
  // The mark exists from the start of the edit, before anything is typed, so ending the edit has
  // to clean it up.
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_TRUE(app.per_document.field_edit_focus);
  end_field_edit(app);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_TRUE(app.document->undo.empty());
  EXPECT_FALSE(is_modified(*app.document));
}

TEST(StateFieldEdit, TypingKeepsTheMarkAndOneUndoStep) {
  App app = app_with_document();
  begin_field_edit(app, 1, blank_line());
  form_of(app, app.per_document.field_edit->mark).value = "A";
  // Clicking the next place ends this edit first.
  begin_field_edit(app, 1, blank_line("u2"));
  ASSERT_EQ(app.document->marks.size(), 2u);
  end_field_edit(app);
  // The second edit was left empty, so its mark goes and the count falls from two to one. The
  // first keeps its "A" and its single undo step.
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(form_of(app, app.document->marks[0].id).value, "A");
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST(StateFieldEdit, RevisitingAFilledPlaceFindsItsMark) {
  App app = app_with_document();
  begin_field_edit(app, 1, blank_line());
  std::uint64_t id = app.per_document.field_edit->mark;
  form_of(app, id).value = "Ann";
  end_field_edit(app);
  ASSERT_EQ(app.document->undo.size(), 1u);

  // The field handed in is blank again, yet the edit attaches to the mark already there. That mark
  // was not created by this visit, so leaving it unchanged must not delete it.
  begin_field_edit(app, 1, blank_line());
  EXPECT_EQ(app.per_document.field_edit->mark, id);
  EXPECT_FALSE(app.per_document.field_edit->created);
  end_field_edit(app);
  EXPECT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(app.document->undo.size(), 1u);

  begin_field_edit(app, 1, blank_line());
  // A new font size alone counts as a change, even with the same words, and so earns a second undo
  // step.
  form_of(app, id).font_size = 14;
  end_field_edit(app);
  EXPECT_EQ(app.document->undo.size(), 2u);
}

TEST(StateFieldEdit, TakesBackOnlyItsOwnSnapshot) {
  App app = app_with_document();
  begin_field_edit(app, 1, blank_line());
  std::uint64_t ours = app.per_document.field_edit->snapshot;
  // Another edit (here a tick box placed meanwhile) pushes its own snapshot and changes things.
  push_undo(*app.document);
  add_mark(*app.document, 1, 5, 5, pdfedit::Checkbox{10, 10, true, pdfedit::CheckStyle::BallotX});
  std::uint64_t theirs = app.document->undo.back().serial;
  // The edit's snapshot now lies under the tick box's one. Dropping the newest entry would lose
  // the wrong step, so the removal has to go by serial.
  end_field_edit(app);
  ASSERT_EQ(app.document->undo.size(), 1u);
  EXPECT_EQ(app.document->undo.back().serial, theirs);
  EXPECT_NE(theirs, ours);
}

TEST(StateFieldEdit, AFieldAtNoPlaceMakesNothing) {
  App app = app_with_document();
  pdfedit::Field field = blank_line();
  // A NaN position equals nothing, not even itself, so it could not be matched to a place later.
  // The edit must be refused before any snapshot or mark is made.
  field.baseline = std::nanf("");
  begin_field_edit(app, 1, field);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_TRUE(app.document->undo.empty());
  EXPECT_FALSE(app.per_document.field_edit);
}

// What the start of an edit of the page's own words leaves behind.
std::uint64_t start_text_edit(App& app, const std::string& words) {
  // The snapshot comes before the mark, so that undoing returns to the page without it. Its serial
  // is kept with the original words for finish_text_edit to use.
  std::uint64_t snapshot = push_undo(*app.document);
  pdfedit::TextEdit kind;
  kind.text = words;
  kind.width = 100;
  kind.height = 12;
  std::uint64_t id = *add_mark(*app.document, 1, 72, 700, kind);
  app.per_document.editing_mark = id;
  app.per_document.selected_mark = id;
  app.per_document.text_edit_original = TextEditOriginal{id, words, snapshot};
  return id;
}

TEST(StateTextEdit, UnchangedWordsGoWithTheirOwnSnapshot) {
  App app = app_with_document();
  std::uint64_t id = start_text_edit(app, "Dear Sir");
  std::uint64_t ours = app.per_document.text_edit_original->snapshot;
  push_undo(*app.document);  // another edit meanwhile
  std::uint64_t theirs = app.document->undo.back().serial;
  ASSERT_GE(app.document->marks.size(), 1u);
  // The words change and then return to what they were. The outcome depends on comparing with the
  // original words, not on whether something was typed.
  std::get<pdfedit::TextEdit>(app.document->marks[0].kind).text = "Dear Sirs";
  std::get<pdfedit::TextEdit>(app.document->marks[0].kind).text = "Dear Sir";
  finish_text_edit(app);
  EXPECT_TRUE(app.document->marks.empty()) << id;
  ASSERT_EQ(app.document->undo.size(), 1u);
  EXPECT_EQ(app.document->undo.back().serial, theirs);
  EXPECT_NE(ours, theirs);
  EXPECT_FALSE(app.per_document.selected_mark);
  EXPECT_FALSE(app.per_document.text_edit_original);
}

TEST(StateTextEdit, EmptiedWordsStayAsAnEdit) {
  App app = app_with_document();
  start_text_edit(app, "Dear Sir");
  ASSERT_GE(app.document->marks.size(), 1u);
  // Empty text differs from "Dear Sir", so it is a real change to the page and keeps its mark and
  // snapshot. A blank text box, by contrast, is removed.
  std::get<pdfedit::TextEdit>(app.document->marks[0].kind).text = "";
  finish_text_edit(app);
  EXPECT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST(StateTextEdit, BlankBoxesAndCommentsAreRemoved) {
  struct Case {
    const char* name;
    pdfedit::MarkKind kind;
    bool kept;
  };
  // Blankness is judged over all runs of a box together and covers line breaks, tabs and a space
  // outside ASCII. One letter among spaces is enough to keep the mark.
  const Case cases[] = {
      {"box of spaces and breaks",
       pdfedit::TextBox{{pdfedit::TextRun{" \n", false, false, false, {}, {}},
                         pdfedit::TextRun{"\t\xE3\x80\x80", true, false, false, {}, {}}},
                        12,
                        pdfedit::Helvetica{}},
       false},
      {"box with a word",
       pdfedit::TextBox{
           {pdfedit::TextRun{" a ", false, false, false, {}, {}}}, 12, pdfedit::Helvetica{}},
       true},
      {"comment of spaces", pdfedit::Comment{"   ", {}, {}, {}}, false},
      {"comment", pdfedit::Comment{"ok", {}, {}, {}}, true},
  };
  for (const Case& c : cases) {
    App app = app_with_document();
    push_undo(*app.document);
    std::uint64_t id = *add_mark(*app.document, 1, 10, 10, c.kind);
    app.per_document.editing_mark = id;
    app.per_document.typing_style = TypingStyle{};
    app.per_document.reply_draft = "draft";
    finish_text_edit(app);
    EXPECT_EQ(app.document->marks.size(), c.kept ? 1u : 0u) << c.name;
    // The undo step stays in either case, even when the blank mark itself is removed.
    EXPECT_EQ(app.document->undo.size(), 1u) << c.name;
    EXPECT_FALSE(app.per_document.editing_mark);
    EXPECT_FALSE(app.per_document.typing_style);
    EXPECT_TRUE(app.per_document.reply_draft.empty());
  }
}

TEST(StateDelete, RemovesEverySelectedMarkInOneStep) {
  App app = app_with_document();
  for (int i = 0; i < 4; ++i) add_mark(*app.document, 1, i, i, pdfedit::Redact{5, 5});
  delete_selected_marks(app);  // nothing selected
  EXPECT_TRUE(app.document->undo.empty());

  // Ids run from 1 to 4 in the order added. Selecting 2 and also 1 and 4 leaves only mark 3, with
  // one undo step for all three removals.
  app.per_document.selected_mark = 2;
  app.per_document.also_selected = {1, 4};
  delete_selected_marks(app);
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(app.document->marks[0].id, 3u);
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_TRUE(app.per_document.also_selected.empty());
  EXPECT_FALSE(app.per_document.selected_mark);
}

}  // namespace
}  // namespace pdf::state
