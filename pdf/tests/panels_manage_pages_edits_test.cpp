/*
 * Exercises the in-memory page edits of the page-management dialog in two stages. The first tests
 * build a bare ManagePages value with pages_of, run one or more edits on it and compare page keys,
 * selection, recorded copies and imported items. The later ones open the dialog state on a
 * document with two highlights, edit it and call apply_manage_pages, which carries the result into
 * the document as marks, pages and an undo step. Page keys join the stages: a mark names its page
 * by key, so the copies and imported items recorded while editing tell which new page receives
 * which marks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdf/panels/manage_pages_edits.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/comments/comment_annotations.hpp"

namespace pdf::panels {
namespace {

using state::ManagePages;

// Working copy of `count` file pages, keys 1..count; `selected` are 1-based page numbers.
ManagePages pages_of(std::uint64_t count, std::vector<std::uint64_t> selected = {}) {
  ManagePages state;
  // FilePage counts from zero while keys count from one: the file's page 3 is FilePage{2} with key
  // 3. A key in an expected list can therefore be read as the original page number.
  for (std::uint64_t i = 0; i < count; ++i)
    state.pages.push_back({pdfedit::FilePage{i}, i + 1, 0});
  // The next free key lies one above the highest in use, so the first page added to four file
  // pages gets key 5.
  state.next_key = count + 1;
  // The selection holds keys, not positions. The two agree here only because no page has moved
  // yet.
  for (std::uint64_t n : selected) state.selection.insert(n);
  return state;
}

// Listing the keys in page order shows moves, removals and new pages in a single comparison.
std::vector<std::uint64_t> keys(const ManagePages& state) {
  std::vector<std::uint64_t> result;
  for (const auto& entry : state.pages) result.push_back(entry.page_key);
  return result;
}

struct OrderCase {
  const char* name;
  std::uint64_t count;
  std::vector<std::uint64_t> selected;
  // Takes an edit function as it is, or a lambda where several steps or an index argument are
  // needed.
  std::function<void(ManagePages&)> run;
  std::vector<std::uint64_t> order;  // keys afterwards
  std::vector<std::uint64_t> selection;
};

TEST(ManagePagesEdits, OperationsGiveTheseOrdersAndSelections) {
  // A key above the count marks a new page. A paste after a cut brings back the cut keys, so 1
  // returns as 1, while a further paste has to make a copy with a fresh key, 4 of three pages. A
  // paste goes after the highest selected page: with 2 and 5 selected, key 7 lands between 5 and
  // 6. Cutting and removing both leave at least one page, but cut refuses altogether where remove
  // keeps the last one. Indexes passed to move_page, click_page and remove_page_at count from
  // zero.
  const std::vector<OrderCase> cases = {
      {"duplicate 1 and 3 of four", 4, {1, 3}, duplicate_selected_pages, {1, 6, 2, 3, 5, 4}, {1, 3}},
      {"cut 2 of 3", 3, {1, 2}, cut_selected_pages, {3}, {}},
      {"cut of every page does nothing", 3, {1, 2, 3}, cut_selected_pages, {1, 2, 3}, {1, 2, 3}},
      {"cut then paste puts the same keys back at the end", 3, {1},
       [](ManagePages& s) { cut_selected_pages(s); paste_pages(s); }, {2, 3, 1}, {1}},
      {"second paste after a cut makes copies", 3, {1},
       [](ManagePages& s) { cut_selected_pages(s); paste_pages(s); paste_pages(s); },
       {2, 3, 1, 4}, {4}},
      {"paste goes after the highest selected page", 6, {2},
       [](ManagePages& s) { copy_selected_pages(s); s.selection = {2, 5}; paste_pages(s); },
       {1, 2, 3, 4, 5, 7, 6}, {7}},
      {"paste without a clipboard does nothing", 3, {1}, paste_pages, {1, 2, 3}, {1}},
      {"copy with nothing selected keeps the earlier clipboard", 3, {3},
       [](ManagePages& s) { copy_selected_pages(s); s.selection.clear(); copy_selected_pages(s);
                            // The second copy found nothing selected, so key 3 is still on the
                            // clipboard. With no selection the paste goes to the end, as key 4.
                            paste_pages(s); },
       {1, 2, 3, 4}, {4}},
      {"remove keeps the last page", 2, {1, 2}, remove_selected_pages, {2}, {}},
      {"tile remove with one page does nothing", 1, {}, [](ManagePages& s) { remove_page_at(s, 0); },
       {1}, {}},
      {"tile remove takes the page and its selection", 3, {2},
       [](ManagePages& s) { remove_page_at(s, 1); }, {1, 3}, {}},
      {"drag page 1 onto page 4", 6, {}, [](ManagePages& s) { move_page(s, 0, 3); },
       {2, 3, 4, 1, 5, 6}, {}},
      {"drag page 5 onto page 2", 6, {}, [](ManagePages& s) { move_page(s, 4, 1); },
       {1, 5, 2, 3, 4, 6}, {}},
      {"drag from past the end only clears", 3, {}, [](ManagePages& s) { move_page(s, 7, 0); },
       {1, 2, 3}, {}},
      {"shift-click without an anchor toggles", 4, {}, [](ManagePages& s) { click_page(s, 2, true); },
       {1, 2, 3, 4}, {3}},
      {"shift-click adds the range from the anchor", 5, {},
       [](ManagePages& s) { click_page(s, 3, false); click_page(s, 1, true); },
       {1, 2, 3, 4, 5}, {2, 3, 4}},
      {"a second plain click unselects", 3, {},
       [](ManagePages& s) { click_page(s, 0, false); click_page(s, 0, false); }, {1, 2, 3}, {}},
  };
  for (const OrderCase& c : cases) {
    // Each case starts from its own working copy, so keys, clipboard and anchor do not carry over
    // to the next one.
    ManagePages state = pages_of(c.count, c.selected);
    c.run(state);
    EXPECT_EQ(keys(state), c.order) << c.name;
    EXPECT_EQ(std::vector<std::uint64_t>(state.selection.begin(), state.selection.end()),
              c.selection)
        << c.name;
  }
}

// Each record pairs the new key with the key it was copied from. The counter has gone from 5 to 7,
// past both new keys, so neither can be handed out again.
TEST(ManagePagesEdits, CopiesAreRecordedAndKeysOnlyGrow) {
  ManagePages state = pages_of(4, {1, 3});
  duplicate_selected_pages(state);
  // Worked from the end: page 3's copy got the first new key.
  EXPECT_EQ(state.copies, (std::vector<state::PageCopy>{{5, 3}, {6, 1}}));
  EXPECT_EQ(state.next_key, 7u);
  EXPECT_FALSE(state.anchor);
}

// Quarter turns stay within 0 to 3: one turn back from 0 gives 3, and two forward from there pass
// 0 and end at 1. Page 2 is not selected and keeps 0.
TEST(ManagePagesEdits, RotationWrapsBothWays) {
  ManagePages state = pages_of(2, {1});
  rotate_selected_pages(state, -1);
  ASSERT_GE(state.pages.size(), 2u);
  EXPECT_EQ(state.pages[0].quarter_turns, 3);
  rotate_selected_pages(state, 1);
  rotate_selected_pages(state, 1);
  EXPECT_EQ(state.pages[0].quarter_turns, 1);
  EXPECT_EQ(state.pages[1].quarter_turns, 0);
}

TEST(ManagePagesEdits, BlankPageTakesTheUnturnedSizeOfItsNeighbour) {
  state::Document document;
  // A working entry for a file page has only origin, key and turns. Its size has to be looked up
  // here by the file page index.
  document.source_pages = {{{}, 500, 700}, {{}, 842, 595}};
  ManagePages state = pages_of(2);
  ASSERT_GE(state.pages.size(), 2u);
  // Page 2 is turned, yet the blank after it must be 842 by 595 with no turns of its own, not 595
  // by 842.
  state.pages[1].quarter_turns = 1;
  insert_blank_page(state, document);
  ASSERT_EQ(state.pages.size(), 3u);
  EXPECT_EQ(state.pages[2], (pdfedit::PageEntry{pdfedit::Blank{842, 595}, 3, 0}));

  // With nothing selected the first blank went to the end. Now it goes right after page 1 and
  // takes 500 by 700, with key 4 because the first blank used 3.
  state.selection = {1};
  insert_blank_page(state, document);
  EXPECT_EQ(state.pages[1], (pdfedit::PageEntry{pdfedit::Blank{500, 700}, 4, 0}));
}

// The page index counts from zero within the pages being brought in, not within the working copy.
pdfedit::EditableItem item_on(std::uint64_t page_index) {
  return {page_index, 10, 20, pdfedit::Comment{}};
}

TEST(ManagePagesEdits, AddedPagesGoAfterTheSelectionWithTheirItems) {
  ManagePages state = pages_of(5, {2, 5});
  // Index 5 is the first added page among the source pages and 2 is how many there are, so they
  // become FilePage 5 and 6 with keys 6 and 7.
  place_added_pages(state, 5, 2, {item_on(0), item_on(9)});
  EXPECT_EQ(keys(state), (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7}));
  ASSERT_GE(state.pages.size(), 6u);
  EXPECT_EQ(state.pages[5].origin, (pdfedit::PageOrigin{pdfedit::FilePage{5}}));
  ASSERT_EQ(state.imported.size(), 2u);
  EXPECT_EQ(state.imported[0].page_key, 6u);
  EXPECT_EQ(state.imported[1].page_key, 7u);  // past the last added page: the last one

  // Without a selection the added page goes to the end.
  ManagePages none = pages_of(2);
  place_added_pages(none, 2, 1, {});
  EXPECT_EQ(keys(none), (std::vector<std::uint64_t>{1, 2, 3}));
}

struct ReplaceCase {
  std::vector<std::uint64_t> selected;
  std::uint64_t added;
  // The message of a refusal, or nullopt where the replacement goes ahead.
  std::optional<std::string> sentence;
};

TEST(ManagePagesEdits, ReplaceChecksTheCountFirst) {
  // At least one page must be selected, and no more than were added. Two selected with five added
  // is accepted; only the first two added pages are then used.
  const std::vector<ReplaceCase> cases = {
      {{1, 2, 3}, 1, "That PDF has 1 page. Select 1 page to replace."},
      {{}, 1, "That PDF has 1 page. Select 1 page to replace."},
      {{1, 2, 3, 4, 5, 6}, 5, "That PDF has 5 pages. Select 5 pages or fewer to replace."},
      {{2, 4}, 5, std::nullopt},
  };
  for (const ReplaceCase& c : cases) {
    ManagePages state = pages_of(6, c.selected);
    const ManagePages before = state;
    const auto refused = replace_selected_pages(state, 6, c.added, {item_on(0), item_on(3)});
    EXPECT_EQ(refused, c.sentence);
    // A refusal leaves the whole working copy equal to what it was, so the count has to be checked
    // before any page, key or item is touched.
    if (refused) EXPECT_EQ(state, before);
  }
  // Selected pages are filled in page order, whatever order they were picked in: page 2 becomes
  // the first added page with key 7, page 4 the second with key 8. The item on added page index 1
  // therefore belongs to key 8.
  ManagePages state = pages_of(6, {4, 2});
  ASSERT_FALSE(replace_selected_pages(state, 6, 5, {item_on(1), item_on(3)}));
  EXPECT_EQ(keys(state), (std::vector<std::uint64_t>{1, 7, 3, 8, 5, 6}));
  ASSERT_GE(state.pages.size(), 4u);
  EXPECT_EQ(state.pages[3].origin, (pdfedit::PageOrigin{pdfedit::FilePage{7}}));
  ASSERT_EQ(state.imported.size(), 1u);  // the item of added page 4 took no page
  EXPECT_EQ(state.imported[0].page_key, 8u);
  // Keys 2 and 4 are gone from the pages, so they may not stay selected.
  EXPECT_TRUE(state.selection.empty());
}

// Two file pages; page 1 holds two highlights.
state::App app_with_highlights() {
  state::App app;
  state::Document& document = app.document.emplace();
  document.pages = {{pdfedit::FilePage{0}, 1, 0}, {pdfedit::FilePage{1}, 2, 0}};
  // The pages were written in by hand with keys 1 and 2, so the counter has to be set to match.
  document.next_page_key = 3;
  state::add_mark(document, 1, 10, 20, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
  state::add_mark(document, 1, 10, 60, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
  document.saved = state::take_snapshot(document);
  // Opened last, so that the working copy starts from the finished document.
  app.dialogs.manage_pages = state::open_manage_pages(document);
  return app;
}

TEST(ManagePagesApply, CopyAndPasteGivesThePastedPageTheMarksAndOneUndoTakesThemBack) {
  state::App app = app_with_highlights();
  // Undo has to restore the key counter as well as the pages and marks, so all three are kept for
  // comparison.
  const auto before_pages = app.document->pages;
  const auto before_key = app.document->next_page_key;
  const auto before_marks = app.document->marks;
  app.dialogs.manage_pages->selection = {1};
  copy_selected_pages(*app.dialogs.manage_pages);
  paste_pages(*app.dialogs.manage_pages);
  apply_manage_pages(app);

  const state::Document& document = *app.document;
  EXPECT_FALSE(app.dialogs.manage_pages);
  ASSERT_EQ(document.marks.size(), 4u);
  // A set drops repeats, so four entries mean that the two copied marks got ids of their own.
  std::set<std::uint64_t> ids;
  for (const pdfedit::Mark& mark : document.marks) ids.insert(mark.id);
  EXPECT_EQ(ids.size(), 4u);
  EXPECT_EQ(document.marks[2].page, 3u);
  EXPECT_EQ(document.marks[3].page, 3u);
  EXPECT_EQ(document.undo.size(), 1u);

  state::undo_or_redo(app, false);
  EXPECT_EQ(app.document->pages, before_pages);
  EXPECT_EQ(app.document->next_page_key, before_key);
  EXPECT_EQ(app.document->marks, before_marks);
}

// The records say 4 came from 3 and 3 from 1. Only page 1 has marks in the document, so applying
// must follow the chain back to it even though that page has left the working copy.
TEST(ManagePagesApply, ACopyOfACopyGetsTheMarksEvenWhenTheSourceIsGone) {
  state::App app = app_with_highlights();
  state::ManagePages& state = *app.dialogs.manage_pages;
  state.selection = {1};
  duplicate_selected_pages(state);  // key 3, a copy of 1
  state.selection = {3};
  duplicate_selected_pages(state);  // key 4, a copy of 3
  remove_page_at(state, 0);          // page 1 itself goes
  apply_manage_pages(app);

  std::map<std::uint64_t, int> per_page;
  for (const pdfedit::Mark& mark : app.document->marks) ++per_page[mark.page];
  EXPECT_EQ(per_page, (std::map<std::uint64_t, int>{{3, 2}, {4, 2}}));
}

TEST(ManagePagesApply, NothingChangedOrCancelledMakesNoStep) {
  state::App app = app_with_highlights();
  rotate_selected_pages(*app.dialogs.manage_pages, 1);  // nothing selected: no change
  apply_manage_pages(app);
  EXPECT_TRUE(app.document->undo.empty());
  EXPECT_FALSE(app.dialogs.manage_pages);
}

// The added page gets key 3, and its item follows the two highlights as the third mark, with its
// id taken from the document's counter.
TEST(ManagePagesApply, ImportedItemsBecomeMarksOnTheirPages) {
  state::App app = app_with_highlights();
  place_added_pages(*app.dialogs.manage_pages, 2, 1, {item_on(0)});
  apply_manage_pages(app);
  ASSERT_EQ(app.document->marks.size(), 3u);
  EXPECT_EQ(app.document->marks[2].page, 3u);
  EXPECT_TRUE(std::holds_alternative<pdfedit::Comment>(app.document->marks[2].kind));
  EXPECT_EQ(app.document->marks[2].id, app.document->last_mark_id);
}

// Counterparts answer a comment by its name and a reply by its id: a pasted or duplicated
// comment is a new one, with names of its own, and stands for no other program's notes (those
// stay with the original). One brought in with another PDF's pages keeps the names it had there
// wherever no note of the document has them.
TEST(ManagePagesApply, CopiedCommentsTakeNamesOfTheirOwnAndBroughtInOnesKeepTheirs) {
  state::App app = app_with_highlights();
  state::Document& document = *app.document;
  pdfedit::Comment saved{"Saved before", std::nullopt, std::nullopt, {}};
  saved.name = "kq-7";
  saved.thread.replies = {{"kq-r1", "One", std::nullopt, std::nullopt},
                          {"kq-r2", "Two", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                           pdfedit::ObjectRef{12, 0}}};
  // With this note present the comment goes by "theirs-1", which leaves "kq-7" free for the one
  // brought in below.
  saved.foreign = pdfedit::ForeignNote{};
  saved.foreign->name = "theirs-1";
  state::add_mark(document, 1, 10, 100, saved);
  app.dialogs.manage_pages = state::open_manage_pages(document);
  app.dialogs.manage_pages->selection = {1};
  duplicate_selected_pages(*app.dialogs.manage_pages);
  pdfedit::EditableItem brought{0, 5, 5, saved};
  place_added_pages(*app.dialogs.manage_pages, 2, 1, {brought});
  apply_manage_pages(app);

  // Comment names and reply ids share one set, so a clash between a comment and a reply fails too.
  std::set<std::string> names;
  std::size_t comments = 0;
  for (const pdfedit::Mark& mark : app.document->marks) {
    const auto* comment = std::get_if<pdfedit::Comment>(&mark.kind);
    if (!comment) continue;
    ++comments;
    EXPECT_TRUE(names.insert(pdfedit::comments::comment_name(mark)).second)
        << pdfedit::comments::comment_name(mark);
    for (const pdfedit::Reply& reply : comment->thread.replies)
      EXPECT_TRUE(names.insert(reply.id).second) << reply.id;
    // The original on page 1 keeps its foreign note and reply origin. The checks below concern the
    // duplicate and the one brought in.
    if (mark.page == 1) continue;
    EXPECT_FALSE(comment->foreign);
    // Brought in at (5, 5): "kq-7" is no name of the document's, whose comment goes by the
    // other program's name; the replies' names are the original's, so they are made anew.
    const bool brought_in = mark.x == 5;
    EXPECT_EQ(comment->name, brought_in ? std::optional<std::string>("kq-7") : std::nullopt);
    if (brought_in) EXPECT_GE(app.document->last_mark_id, 7u);  // no new mark is "kq-7"
    for (const pdfedit::Reply& reply : comment->thread.replies) EXPECT_FALSE(reply.origin);
  }
  // The original, its duplicate and the one brought in.
  EXPECT_EQ(comments, 3u);
  EXPECT_TRUE(names.count("theirs-1"));  // the original keeps its own
}

}  // namespace
}  // namespace pdf::panels
