/*
 * Checks bookmarks at three levels: the list changes on a plain vector, the tab worked by clicks
 * and keys in headless frames, and the fitting of long titles into a row. The tab tests share a
 * fixture with a ten-page document whose outline has been read before the first frame, since the
 * tab offers no changes until then. Edits land in document->edits.bookmarks, which stays unset
 * until the first change, and the tests count the steps in document->undo to see what one user
 * action costs. Widgets are looked up by label among those the last frame recorded, so a frame
 * must run between a change and the check on it.
 */
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "pdf/panels/bookmarks_tab.hpp"
#include "pdf/panels/side_panel.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/outline.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace {

using pdf::panels::BookmarkChange;
using pdf::panels::BookmarkPath;
using pdfedit::Bookmark;

// The target is a page key, not a position in the document; a bookmark without one leads nowhere.
Bookmark mark(std::string title, std::optional<std::uint64_t> target = std::nullopt,
              std::vector<Bookmark> children = {}) {
  return Bookmark{target, std::move(title), std::move(children), std::nullopt};
}

// The titles depth first, each child after "/" marks for its depth.
std::vector<std::string> shape(const std::vector<Bookmark>& list, std::string prefix = "") {
  std::vector<std::string> out;
  for (const Bookmark& b : list) {
    out.push_back(prefix + b.title);
    // The recursion lengthens the prefix by one slash per level, so b11 inside b1 inside b comes
    // out as "//b11". One flat list of strings can then be compared for both order and nesting.
    for (std::string& s : shape(b.children, prefix + "/")) out.push_back(std::move(s));
  }
  return out;
}

TEST(AddBookmark, lands_before_the_first_later_page_passing_over_those_without_one) {
  const auto pages = pdfedit::testing::pages_in_order(10);  // keys 1 to 10
  std::vector<Bookmark> list = {mark("two", 2), mark("five", 5), mark("none"), mark("nine", 9)};
  // "five" is on the page itself and "none" has no page, so neither stops the search; "nine" is
  // the first on a later page, and the new one takes its index, 3.
  EXPECT_EQ(pdf::panels::add_bookmark_for_page(list, 5, "new", pages), (BookmarkPath{3}));
  EXPECT_EQ(shape(list), (std::vector<std::string>{"two", "five", "none", "new", "nine"}));
  // A page after every bookmark, and a key not in the page order: last.
  EXPECT_EQ(pdf::panels::add_bookmark_for_page(list, 10, "ten", pages), (BookmarkPath{5}));
  EXPECT_EQ(pdf::panels::add_bookmark_for_page(list, 77, "gone", pages), (BookmarkPath{6}));
}

TEST(ChangeBookmark, moves_nest_and_delete_with_the_children_along) {
  // a, b (b1 (b11)), c
  const std::vector<Bookmark> tree = {
      mark("a"), mark("b", std::nullopt, {mark("b1", std::nullopt, {mark("b11")})}), mark("c")};
  // A move stays among siblings, so b1, an only child, cannot move up. Indent makes b the last
  // child of a, with its own children one level deeper. Outdent puts b1 right after its former
  // parent b, still holding b11. The path {5} is past the end and is refused.
  const struct {
    BookmarkPath path;
    BookmarkChange change;
    std::vector<std::string> after;  // empty: not offered, nothing changes
  } cases[] = {
      {{0}, BookmarkChange::MoveUp, {}},
      {{2}, BookmarkChange::MoveDown, {}},
      {{0}, BookmarkChange::Indent, {}},
      {{1}, BookmarkChange::Outdent, {}},
      {{1, 0}, BookmarkChange::MoveUp, {}},
      {{1}, BookmarkChange::MoveUp, {"b", "/b1", "//b11", "a", "c"}},
      {{0}, BookmarkChange::MoveDown, {"b", "/b1", "//b11", "a", "c"}},
      {{1}, BookmarkChange::Indent, {"a", "/b", "//b1", "///b11", "c"}},
      {{1, 0, 0}, BookmarkChange::Outdent, {"a", "b", "/b1", "/b11", "c"}},
      {{1, 0}, BookmarkChange::Outdent, {"a", "b", "b1", "/b11", "c"}},
      {{1}, BookmarkChange::Delete, {"a", "c"}},
      {{5}, BookmarkChange::Delete, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from a new copy, so the order of the cases does not matter.
    std::vector<Bookmark> list = tree;
    const bool offered = pdf::panels::bookmark_change_offered(list, c.path, c.change);
    EXPECT_EQ(offered, !c.after.empty()) << shape(tree).size() << " " << int(c.change);
    // Called even when the change is not offered, because it must then leave the list as it is by
    // itself and not rely on the caller having asked first.
    pdf::panels::change_bookmark(list, c.path, c.change);
    EXPECT_EQ(shape(list), c.after.empty() ? shape(tree) : c.after) << int(c.change);
  }
}

// The Bookmarks tab in the side panel over a document of ten pages.
struct BookmarksTab : ::testing::Test {
  pdf::state::App app;
  view_testing::FakeShell shell;
  // Must stay below app and shell: the callback draws from app, and app keeps a pointer to shell.
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized({1000, 800})};

  BookmarksTab() {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(10)), std::nullopt, "t");
    app.document.emplace(std::move(loaded).value());
    app.desktop.shell = &shell;
    // Tab 1 is the one with the bookmarks; with another tab chosen none of the widgets below would
    // be drawn.
    app.panels.side_tab = 1;
    // The file's outline, read as the window reads it before the tab is first drawn.
    pdf::state::start_outline_read(app);
    // With true the outline is in when the call returns. Without that the tests would race the
    // worker, and the add button would be missing until it had finished.
    pdf::state::take_outline_read(app, true);
  }

  void frame() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({pdf::panels::kSidePanelWidth, 800});
    ImGui::Begin("side-panel", nullptr, ImGuiWindowFlags_NoDecoration);
    pdf::panels::side_panel_host(app);
    ImGui::End();
  }

  void key(ImGuiKey named) {
    harness.press_key(ui::testing::key_code(named));
    harness.run_frames(1);
  }

  // Starts typing over the title of a bookmark added for the page in view.
  void add_on(std::size_t position) {
    // Positions count from 0 and titles from 1, so add_on(4) adds "Page 5".
    app.per_document.current_page = position;
    harness.run_frames(1);
    // A failed ASSERT leaves this helper but not the test that called it, so later failures in the
    // same test may only follow from this one.
    ASSERT_TRUE(harness.click_widget("+ Add bookmark"));
    // The title field is drawn in the frames after the click, so they have to run before a test
    // types into it.
    harness.run_frames(2);
    ASSERT_NE(ui::find_widget("Bookmark title", ui::WidgetRole::text_field), nullptr);
  }

  // The first enabled widget of this label, clicked.
  void click_enabled(std::string_view label) {
    // Every row has buttons with the same labels, and some are disabled by the row's place: the
    // first row has nothing above it to move past or go under. Taking the first enabled one
    // therefore picks the second row for those two actions.
    const ui::WidgetRecord* found = nullptr;
    for (const ui::WidgetRecord& w : ui::recorded_widgets())
      if (w.label == label && w.enabled && !found) found = &w;
    ASSERT_NE(found, nullptr) << label;
    harness.click_at({found->rect.centre_x(), found->rect.centre_y()});
    harness.run_frames(1);
  }

  std::vector<std::string> titles() {
    // Needs the outline to have been read, since the value is taken without asking whether there
    // is one.
    return shape(pdf::state::known_bookmarks(*app.document).value());
  }
  std::size_t undo_steps() const { return app.document->undo.size(); }
};

TEST_F(BookmarksTab, while_the_outline_is_read_the_tab_says_so_and_adds_only_once_it_is_in) {
  // Puts the document back to the state before its outline is known, so the next frame starts a
  // new read.
  app.document->outline.reset();
  harness.run_frames(2);
  EXPECT_TRUE(app.jobs.outline_reading) << "read on a worker";
  EXPECT_EQ(ui::find_widget("+ Add bookmark"), nullptr);
  EXPECT_EQ(ui::find_widget("From headings"), nullptr);
  // The shortcut arrives as a flag which the tab clears when it acts on it. While the outline is
  // being read it must neither act nor drop the flag, or the key press would be lost.
  app.panels.add_bookmark_request = true;  // Ctrl+B meanwhile
  harness.run_frames(1);
  EXPECT_FALSE(app.document->edits.bookmarks);
  EXPECT_EQ(undo_steps(), 0u);
  EXPECT_TRUE(app.panels.add_bookmark_request) << "kept for when the outline is in";
  pdf::state::take_outline_read(app, true);
  harness.run_frames(1);
  EXPECT_FALSE(app.panels.add_bookmark_request);
  EXPECT_NE(ui::find_widget("+ Add bookmark"), nullptr);
  // No page was chosen, so the view is at position 0 and the new bookmark is "Page 1".
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1"})) << "added over the outline read";
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(BookmarksTab, an_empty_outline_offers_headings_and_says_so_when_there_are_none) {
  harness.run_frames(1);
  ASSERT_NE(ui::find_widget("From headings"), nullptr);
  ASSERT_TRUE(harness.click_widget("From headings"));
  // The pages are read on a worker, not in the frame, which says so meanwhile.
  EXPECT_TRUE(app.per_document.text_reading);
  EXPECT_TRUE(app.document->page_texts.empty()) << "a page was read in the frame";
  EXPECT_EQ(app.per_document.headings_note, "Reading the pages for their headings…");
  // As with the outline, true makes sure the words are in before the next frame looks at them.
  pdf::state::take_page_words(app, true);
  harness.run_frames(1);
  EXPECT_EQ(app.per_document.headings_note,
            "No headings found. A heading is a line set larger than the text around it.");
  // Finding nothing must leave the edits unset: an empty list would count as a change to the
  // file's bookmarks.
  EXPECT_FALSE(app.document->edits.bookmarks);
  EXPECT_EQ(undo_steps(), 0u);
}

TEST_F(BookmarksTab, adding_names_the_page_and_typing_renames_it_in_one_step) {
  add_on(4);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 5"}));
  EXPECT_EQ(undo_steps(), 1u);
  // Typed without clearing the field first: the old title is replaced, not added to, because the
  // rename starts with all of it selected.
  harness.type_text("Terms");
  key(ImGuiKey_Enter);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Terms"}));
  // One step for adding and one for the rename, however many letters were typed.
  EXPECT_EQ(undo_steps(), 2u);
  EXPECT_FALSE(app.per_document.bookmark_rename);
  ASSERT_NE(ui::find_widget("Terms"), nullptr);
  EXPECT_TRUE(ui::find_widget("Terms")->selected);  // its page is in view

  // Spaces only: an empty title, shown as such.
  ASSERT_TRUE(harness.click_widget("Rename"));
  harness.run_frames(2);
  harness.type_text("   ");
  key(ImGuiKey_Enter);
  // The stored title is really empty; "Untitled bookmark" is only what the row shows in its place
  // and never gets into the document.
  EXPECT_EQ(titles(), (std::vector<std::string>{""}));
  EXPECT_NE(ui::find_widget("Untitled bookmark"), nullptr);
}

TEST_F(BookmarksTab, escape_and_an_unchanged_title_add_no_undo_step) {
  add_on(0);
  // Escape gives up the renaming, not the bookmark, so the title and the step from adding it both
  // stay.
  key(ImGuiKey_Escape);
  EXPECT_FALSE(app.per_document.bookmark_rename);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1"}));
  EXPECT_EQ(undo_steps(), 1u);

  ASSERT_TRUE(harness.click_widget("Rename"));
  harness.run_frames(2);
  key(ImGuiKey_Enter);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1"}));
  EXPECT_EQ(undo_steps(), 1u);
}

TEST_F(BookmarksTab, each_button_is_one_step_and_undoing_the_first_returns_to_the_file) {
  add_on(0);
  key(ImGuiKey_Escape);
  add_on(1);
  key(ImGuiKey_Escape);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1", "Page 2"}));
  // Adding the two bookmarks left steps of its own, so the button's cost is measured against this
  // count.
  const std::size_t before = undo_steps();
  // The second row's (the first row's is disabled).
  click_enabled("Put it under the bookmark above");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1", "/Page 2"}));
  EXPECT_EQ(undo_steps(), before + 1);

  while (!app.document->undo.empty()) pdf::state::undo_or_redo(app, false);
  EXPECT_FALSE(app.document->edits.bookmarks);
  EXPECT_TRUE(titles().empty());
}

TEST_F(BookmarksTab, a_rename_ends_when_undo_changes_the_bookmarks_under_it) {
  add_on(0);
  key(ImGuiKey_Escape);
  add_on(5);
  key(ImGuiKey_Escape);
  // The first row cannot move up, so this is the button of the second, "Page 6", which changes
  // places with "Page 1".
  click_enabled("Move up");
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 6", "Page 1"}));
  // Renaming the first row, then undoing the move: the same path now names the other bookmark.
  click_enabled("Rename");
  ASSERT_TRUE(app.per_document.bookmark_rename);
  // The rename began at path {0} on "Page 6", and after the undo {0} is "Page 1". If the rename
  // went on, the text typed below would end up as the title of the wrong bookmark.
  pdf::state::undo_or_redo(app, false);
  harness.run_frames(1);
  EXPECT_FALSE(app.per_document.bookmark_rename);
  harness.type_text("Wrong");
  key(ImGuiKey_Enter);
  EXPECT_EQ(titles(), (std::vector<std::string>{"Page 1", "Page 6"}));
}

TEST_F(BookmarksTab, a_click_on_a_title_brings_its_page_into_view) {
  ASSERT_GE(app.document->pages.size(), 7u);
  // Set directly and not through the tab, so no undo step is made. The seventh page is at position
  // 6, and the target is its key.
  app.document->edits.bookmarks =
      std::vector<Bookmark>{mark("Seven", app.document->pages[6].page_key), mark("Nowhere")};
  harness.run_frames(1);
  ASSERT_TRUE(harness.click_widget("Seven"));
  ASSERT_TRUE(app.per_document.scroll_request);
  EXPECT_EQ(app.per_document.scroll_request->position, 6u);
  // Cleared so that a request seen after the next click could only have come from that click.
  app.per_document.scroll_request.reset();
  ASSERT_TRUE(harness.click_widget("Nowhere"));
  EXPECT_FALSE(app.per_document.scroll_request);
}

// A bundle's tabs all start alike: the row shows a long title on two lines and its tooltip
// gives the whole title over the page it opens.
TEST_F(BookmarksTab, a_long_title_is_shown_on_two_lines_and_whole_in_its_tooltip) {
  const std::string title = "Tab 2 - Particulars of claim (amended)";
  app.document->edits.bookmarks =
      std::vector<Bookmark>{mark(title, app.document->pages[4].page_key), mark("Nowhere")};
  harness.run_frames(1);
  const ui::WidgetRecord* row = ui::find_widget(title);
  ASSERT_TRUE(row);
  // The first line has the row's width, the second the title's room beside the six buttons.
  const float width = row->rect.width();
  const std::vector<std::string> lines =
      pdf::panels::title_lines(title, nullptr, width + 110, width, 2);
  ASSERT_EQ(lines.size(), 2u);
  // The break uses up the space between the words, so putting one back must give the title again.
  EXPECT_EQ(lines[0] + " " + lines[1], title) << "nothing cut";

  harness.move_mouse({row->rect.centre_x(), row->rect.centre_y()});
  // ImGui learns the size of a window's content from the frame before, so the tooltip needs a
  // second frame before ContentSize can be compared.
  harness.run_frames(2);
  // This is ImGui's internal name for its first tooltip window, so an upgrade of ImGui could break
  // the lookup although the tab still works.
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_TRUE(tooltip && tooltip->Active);
  EXPECT_NEAR(tooltip->ContentSize.x, ImGui::CalcTextSize(title.c_str()).x, 0.5f);
  // The height is that of two lines, the unbroken title and "Page 5", the latter from the
  // bookmark's target at position 4.
  EXPECT_NEAR(tooltip->ContentSize.y, ImGui::CalcTextSize((title + "\nPage 5").c_str()).y, 0.5f);
}

// Titles break between words, a word wider than the row where a character starts, and what
// two lines cannot hold ends in "…".
TEST(BookmarkTitles, long_titles_wrap_between_words_and_the_last_line_is_cut) {
  // Draws nothing, but measuring text needs an ImGui context with its fonts ready, which one frame
  // provides.
  ui::testing::FrameHarness harness{[] {}};
  harness.run_frames(1);
  const std::string ellipsis = "\u2026";
  struct Case {
    const char* what;
    std::string title;
    float width;
    std::size_t lines;
    bool whole;
  };
  const Case cases[] = {
      {"fits one line", "Tab 1", 200, 1, true},
      {"two lines", "Tab 2 - Particulars of claim", 120, 2, true},
      {"too long for two", "Tab 3 - Witness statement of the second defendant with exhibits", 100,
       2, false},
      {"one long word", "Particularsofclaimamendedandreamended", 60, 2, false},
      {"no room at all", "Tab 4", 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines =
        pdf::panels::title_lines(c.title, nullptr, c.width, c.width, 2);
    ASSERT_EQ(lines.size(), c.lines);
    std::string joined;
    for (const std::string& line : lines) {
      // Skipped for the width of 1, where even the ellipsis alone is too wide. The half pixel
      // allows for rounding.
      if (c.width > 10) EXPECT_LE(ui::paint::text_size(line, 11).x, c.width + 0.5f) << line;
      joined += line;
    }
    // The ellipsis is three bytes in UTF-8, so the end is compared as a string and not as one
    // character.
    const bool cut = joined.size() >= ellipsis.size() &&
                     joined.substr(joined.size() - ellipsis.size()) == ellipsis;
    EXPECT_EQ(cut, !c.whole);
    if (c.whole) {
      std::string spaced;
      // Only for whole titles: each break stood at a space that neither line kept. The long single
      // word has no space to put back, but it is cut and never gets here.
      for (const std::string& line : lines) spaced += (spaced.empty() ? "" : " ") + line;
      EXPECT_EQ(spaced, c.title);
    }
  }
}

TEST_F(BookmarksTab, a_huge_outline_builds_only_the_rows_in_view) {
  std::vector<Bookmark> many;
  for (int i = 0; i < 100000; ++i) many.push_back(mark("B" + std::to_string(i), 1));
  app.document->edits.bookmarks = std::move(many);
  harness.run_frames(1);
  // A row has one Rename button, so their number is the number of rows built. The lower bound
  // makes sure the list was drawn at all, and the upper one is far below the 100,000 bookmarks.
  std::size_t rows = 0;
  for (const ui::WidgetRecord& w : ui::recorded_widgets())
    if (w.label == "Rename") ++rows;
  EXPECT_GT(rows, 10u);
  EXPECT_LT(rows, 100u);
}

// A title too long for its row is cut where a character starts and ends in "…"; one that fits
// is shown whole.
TEST(BookmarkTitles, a_title_too_long_for_its_row_ends_in_an_ellipsis) {
  ui::testing::FrameHarness harness{[] {}};
  harness.run_frames(1);
  const std::string ellipsis = "\u2026";
  const std::string long_title = "Schedule 4 \u2013 Conditions of the lease of the premises";
  struct Case {
    const char* what;
    std::string title;
    float width;
    bool whole;
  };
  const Case cases[] = {
      {"fits", "Schedule 4", 400, true},
      {"too long", long_title, 90, false},
      {"cut inside letters of two bytes",
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
       "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
       40, false},
      {"no room at all", long_title, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = pdf::panels::fitted_title(c.title, nullptr, c.width);
    if (c.whole) {
      EXPECT_EQ(shown, c.title);
      continue;
    }
    ASSERT_GE(shown.size(), ellipsis.size());
    EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    // rfind from position 0 can match only at the start, so this is a test for a prefix, and it
    // also holds when nothing but the ellipsis is left.
    EXPECT_EQ(c.title.rfind(kept, 0), 0u) << "the start of the title";
    EXPECT_LT(kept.size(), c.title.size());
    // Whole characters only: the next byte of the title starts one.
    EXPECT_NE(static_cast<unsigned char>(c.title[kept.size()]) & 0xC0, 0x80);
    if (c.width > 10) {
      // A title that fits is returned unchanged, so fitting the result again shows that it keeps
      // within the width, ellipsis included.
      EXPECT_EQ(pdf::panels::fitted_title(shown, nullptr, c.width), shown) << "fits";
    }
  }
}

}  // namespace
