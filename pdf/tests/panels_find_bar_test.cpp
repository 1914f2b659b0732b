/*
 * Tests the find bar and page text selection against small PDFs built in memory. Some tests drive
 * whole frames with simulated keys and clicks, others call the search and redaction functions
 * straight on an app state. In both, a search is complete only after the pages' words have been
 * taken in and a refresh or another frame has followed, and the helpers keep that order. Widgets
 * are found by the labels recorded while drawing, so a frame has to run between an action and the
 * check of what it shows.
 */
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

#include "pdf/frame/update.hpp"
#include "pdf/panels/find_bar.hpp"
#include "pdf/state/find_state.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/page_words.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/state/undo.hpp"
#include "pdf/tests/frame_test_window.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_paint.hpp"
#include "ui/widget_registry.hpp"

namespace pdf::panels {
namespace {

using frame_testing::TestWindow;

// Ten matches of "term" over three pages; the last one runs over a line break as "term\nj".
std::vector<pdfedit::testing::TestPage> ten_terms() {
  // "term" occurs four times on the first page and three times on each of the others, so
  // zero-based matches 0 to 3 are on page 0, 4 to 6 on page 1 and 7 to 9 on page 2. Tests below
  // rely on these positions as well as on the total of ten.
  std::vector<pdfedit::testing::TestPage> pages(3);
  pages[0].text = "term a term b\nterm c term d";
  pages[1].text = "term e term f term g";
  pages[2].text = "term h term i term j";
  return pages;
}

pdfedit::testing::TestPage page_saying(const char* text) {
  pdfedit::testing::TestPage page;
  page.text = text;
  return page;
}

// The load result is unwrapped without a check, so the pages given must build a PDF that loads.
state::Document document_of(const std::vector<pdfedit::testing::TestPage>& pages) {
  return std::move(
             state::load_document(pdfedit::testing::build_pdf(pages), std::nullopt, "Terms.pdf"))
      .value();
}

// A search to its end: the words of every page read, every page searched.
void search_all(state::App& app) {
  // The first refresh can search only pages whose words are already in; the second picks up the
  // pages whose words were taken in between. Without it the matches would stay partial.
  refresh_matches(app);
  state::take_page_words(app, true);
  refresh_matches(app);
}

// A whole app frame with the ten-match document loaded and the find bar opened by Ctrl+F, so a
// test can start typing at once.
struct FindFrame {
  FindFrame() : harness([this] { frame::update(app, window, hooks); }) {
    app.jobs.update.emplace();
    app.document = document_of(ten_terms());
    harness.run_frames(2);
    harness.press_key(GLFW_KEY_F, {.ctrl = true});
    harness.run_frames(20);  // the bar slides open
  }
  // ImGui works on one global current context, so the harness's own is made current before the
  // lookup.
  bool shows(const std::string& label) {
    ImGui::SetCurrentContext(harness.context());
    return ui::find_widget(label) != nullptr;
  }
  // Types, and lets the words of every page come in.
  void type(const std::string& text) {
    // Typing goes into the focused field and adds to what is there: "term" followed later by "s"
    // searches "terms". The first frame lets the bar take up the query, the second searches the
    // words that have just come in.
    harness.type_text(text);
    harness.run_frames(1);
    state::take_page_words(app, true);
    harness.run_frames(1);
  }

  // The harness is declared last because its callback uses the three members above it: they are
  // built before it and destroyed after it.
  state::App app;
  TestWindow window;
  frame::FrameHooks hooks;
  ui::testing::FrameHarness harness;
};

TEST(FindBar, counts_steps_and_wraps_with_the_keys_and_carets) {
  FindFrame f;
  EXPECT_TRUE(f.shows("Type a word or phrase"));
  f.type("term");
  ASSERT_TRUE(f.shows("1 of 10"));
  // The first match is on page 0, which may already be the current page, so either a scroll
  // request or being there will do.
  ASSERT_TRUE(f.app.per_document.scroll_request.has_value() ||
              f.app.per_document.current_page == 0);
  // The steps share one frame and run in order, each starting from the match the last one left: 1,
  // 2, 1, 10, 1, 10, 1. Moving or removing a row changes the status expected of those after it.
  struct Step {
    const char* what;
    int key;  // 0: a caret button
    bool shift;
    const char* caret;
    const char* status;
  };
  const Step steps[] = {
      {"Enter", GLFW_KEY_ENTER, false, nullptr, "2 of 10"},
      {"Shift+Enter", GLFW_KEY_ENTER, true, nullptr, "1 of 10"},
      {"Shift+Enter wraps", GLFW_KEY_ENTER, true, nullptr, "10 of 10"},
      {"Next wraps", 0, false, "Next match", "1 of 10"},
      {"Previous wraps", 0, false, "Previous match", "10 of 10"},
      {"Enter again", GLFW_KEY_ENTER, false, nullptr, "1 of 10"},
  };
  for (const Step& step : steps) {
    if (step.key) {
      f.harness.press_key(step.key, {.shift = step.shift});
    } else {
      ASSERT_TRUE(f.harness.click_widget(step.caret));
      // The caret took the focus; the field gets it back by a click.
      ASSERT_TRUE(f.harness.click_widget("Find in this PDF"));
    }
    f.harness.run_frames(1);
    EXPECT_TRUE(f.shows(step.status)) << step.what;
    EXPECT_TRUE(f.harness.io().WantTextInput) << step.what << ": the field keeps the focus";
  }
}

TEST(FindBar, a_pattern_shows_its_chip_and_none_found) {
  FindFrame f;
  f.type("term");
  ASSERT_TRUE(f.harness.click_widget("Find a pattern"));
  f.harness.run_frames(2);  // the menu sizes itself, hidden, in its first frame
  // The role picks the menu's entry, as the label alone could also fit the chip that shows the
  // chosen pattern.
  ASSERT_TRUE(f.harness.click_widget("Dates", ui::WidgetRole::option));
  f.harness.run_frames(2);
  EXPECT_EQ(f.app.per_document.find.pattern, state::PatternKind::Dates);
  EXPECT_TRUE(f.shows("Dates"));
  // The test pages hold only "term" and single letters, so no date can match.
  EXPECT_TRUE(f.shows("None found"));
  // Typing returns to word search for the whole query.
  ASSERT_TRUE(f.harness.click_widget("Find in this PDF"));
  // Choosing the pattern left "term" in the field, so this one letter makes the query "terms",
  // which is on no page.
  f.type("s");
  EXPECT_FALSE(f.app.per_document.find.pattern.has_value());
  EXPECT_TRUE(f.shows("Nothing matches \"terms\""));
}

// The pattern menu sits among the option chips and must not stand out in the toolkit's larger
// framed button.
TEST(FindBar, the_pattern_menu_is_a_chip_like_the_options_beside_it) {
  FindFrame f;
  f.type("term");
  ImGui::SetCurrentContext(f.harness.context());
  const ui::WidgetRecord* pattern = ui::find_widget("Find a pattern", ui::WidgetRole::combo_box);
  const ui::WidgetRecord* option = ui::find_widget("Match case", ui::WidgetRole::toggle);
  ASSERT_TRUE(pattern && option);
  // Equal heights and equal tops together put the two chips on the same line at the same size.
  EXPECT_FLOAT_EQ(pattern->rect.bottom - pattern->rect.top, option->rect.bottom - option->rect.top);
  EXPECT_FLOAT_EQ(pattern->rect.top, option->rect.top);
}

TEST(FindBar, a_row_of_the_list_becomes_the_current_match) {
  FindFrame f;
  f.type("term");
  ASSERT_TRUE(f.harness.click_widget("Show all"));
  f.harness.run_frames(2);
  ASSERT_TRUE(f.shows("10 matches"));
  ImGui::SetCurrentContext(f.harness.context());
  const ui::WidgetRecord* fourth = nullptr;
  int rows = 0;
  for (const ui::WidgetRecord& w : ui::recorded_widgets()) {
    // The counter goes up only for labels that pass both checks before it, so other widgets
    // starting with "Page " are not taken for rows.
    if (w.label.starts_with("Page ") && w.label.find(" · ") != std::string::npos && ++rows == 4)
      fourth = &w;
  }
  ASSERT_NE(fourth, nullptr);
  // Labels count pages from one while the state counts from zero: the fourth row is match 3, on
  // page position 0, shown as "Page 1" here and as "4 of 10" in the bar.
  EXPECT_EQ(fourth->label, "Page 1 · term");
  f.harness.click_at({fourth->rect.centre_x(), fourth->rect.centre_y()});
  EXPECT_EQ(f.app.per_document.find.current, 3u);
  ASSERT_TRUE(f.app.per_document.scroll_request.has_value());
  EXPECT_EQ(f.app.per_document.scroll_request->position, 0u);
  ASSERT_GE(f.app.per_document.find.matches.size(), 4u);
  EXPECT_EQ(f.app.per_document.scroll_request->rect,
            f.app.per_document.find.matches[3].rects.front());
  f.harness.run_frames(1);
  EXPECT_TRUE(f.shows("4 of 10"));
  ASSERT_TRUE(f.harness.click_widget("Close the list"));
  f.harness.run_frames(1);
  // Closing the list leaves the bar open and the matches in place; only the list goes away.
  EXPECT_FALSE(f.app.per_document.find.show_all);
  EXPECT_TRUE(f.app.per_document.find.open);
  EXPECT_EQ(f.app.per_document.find.matches.size(), 10u);
}

// A row's words read as one paragraph: a short snippet, hit included, takes one line under
// the page number, where laid out piece by piece it took three.
TEST(FindBar, a_rows_snippet_flows_on_one_line_with_its_hit) {
  FindFrame f;
  f.type("term");
  ASSERT_TRUE(f.harness.click_widget("Show all"));
  f.harness.run_frames(2);
  ImGui::SetCurrentContext(f.harness.context());
  const float page_line = ui::paint::text_size("Page 1", 10).y;
  const float line = ui::paint::text_size("Ag", 11).y;
  int rows = 0;
  for (const ui::WidgetRecord& w : ui::recorded_widgets()) {
    if (!w.label.starts_with("Page ") || w.label.find(" · ") == std::string::npos) continue;
    ++rows;
    // The row must stay strictly below the height of the page line, two snippet lines and their
    // spacing, so there is some slack for one line but not for the three it once took.
    EXPECT_LT(w.rect.height(), 2 * 6 + page_line + 2 * line + 2 * ImGui::GetStyle().ItemSpacing.y)
        << w.label;
  }
  // Guards the loop above, which would pass without checking anything if no row were recorded.
  EXPECT_EQ(rows, 10);
}

TEST(FindBar, finds_the_places_a_redaction_list_finds_whatever_the_options) {
  struct Case {
    const char* query;
    state::FindOptions options;
  };
  const Case cases[] = {
      {"term", {}},
      {"TERM", {.match_case = true}},
      {"term j", {}},  // over a line break
      {"ter", {.whole_words = true}},
  };
  for (const Case& c : cases) {
    state::App app;
    app.document = document_of(ten_terms());
    app.per_document.find.query = c.query;
    app.per_document.find.options = c.options;
    search_all(app);
    // The redaction list is asked for with the query alone, so match case and whole words must not
    // make the bar find other places than redaction would. With whole words on, "ter" still has to
    // agree with the plain phrase.
    EXPECT_EQ(app.per_document.find.matches, state::find_phrases_on_pages(app, {c.query}))
        << c.query;
  }
}

TEST(FindBar, redact_all_adds_a_box_per_line_in_one_undo_step) {
  state::App app;
  // Three matches; the first runs from the end of one line into the next.
  app.document = document_of({page_saying("a fee\nx b fee x c fee x")});
  app.per_document.find.query = "fee x";
  search_all(app);
  ASSERT_EQ(app.per_document.find.matches.size(), 3u);
  // The first "fee" ends its line and its "x" starts the next, so that match needs one rectangle
  // on each line.
  ASSERT_EQ(app.per_document.find.matches[0].rects.size(), 2u);
  // Copied before redacting, so the new marks are compared with the rectangles as they were found.
  const std::vector<state::PageMatch> three_and_one = app.per_document.find.matches;

  // Stands in for the question dialog and declines, so neither a mark nor an undo step may appear.
  app.desktop.ask = [](const std::string&, const std::string&, const std::string&) {
    return state::QuestionAnswer{false, false};
  };
  const std::size_t marks = app.document->marks.size();
  redact_all_matches(app);
  EXPECT_EQ(app.document->marks.size(), marks);
  EXPECT_TRUE(app.document->undo.empty());

  app.desktop.ask = [](const std::string&, const std::string&, const std::string&) {
    return state::QuestionAnswer{true, false};
  };
  redact_all_matches(app);
  // Boxes go by line, not by match: 2 for the broken match and 1 for each of the other two make 4.
  // The status text below counts matches, so it says 3.
  ASSERT_EQ(app.document->marks.size(), marks + 4);
  EXPECT_EQ(app.document->undo.size(), 1u);
  const pdfedit::Mark& first = app.document->marks[marks];
  ASSERT_GE(three_and_one.size(), 1u);
  ASSERT_GE(three_and_one[0].rects.size(), 1u);
  const pdfedit::Rect& r = three_and_one[0].rects[0];
  // The box reaches one unit past the text on the left and on the right, hence x less 1 and a
  // width greater by 2.
  EXPECT_FLOAT_EQ(first.x, r.x - 1);
  EXPECT_FLOAT_EQ(std::get<pdfedit::Redact>(first.kind).width, r.width + 2);
  EXPECT_EQ(app.ribbon.status_text,
            "Marked 3 for redaction. They are taken out of the file when you save.");
  // One undo has to take back all four boxes together.
  state::undo_or_redo(app, false);
  EXPECT_EQ(app.document->marks.size(), marks);
}

// While pages are still being read, the matches shown are not all of them: the button is shown
// disabled with its reason, and takes no click, until the last page is searched.
TEST(FindBar, redact_all_waits_until_every_page_is_searched) {
  state::App app;
  app.document = document_of(ten_terms());
  (void)state::page_text(*app.document, 1);  // the middle page's words are in already
  app.per_document.find.query = "term";
  app.desktop.ask = [](const std::string&, const std::string&, const std::string&) {
    return state::QuestionAnswer{true, false};
  };
  // Draws the bar alone in a plain window, without the rest of the app frame, so words come in
  // only when the test takes them.
  ui::testing::FrameHarness harness([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1280, 60});
    ImGui::Begin("find", nullptr, ImGuiWindowFlags_NoDecoration);
    find_bar(app);
    ImGui::End();
  });
  harness.run_frames(2);
  // The three matches are those of the middle page, whose words were read above; the other two
  // pages are still unread.
  ASSERT_EQ(app.per_document.find.matches.size(), 3u);
  ASSERT_FALSE(app.per_document.find.unread_pages.empty());
  const ui::WidgetRecord* button = ui::find_widget("Redact all 3");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->enabled);
  // The click reports success because the widget was found, even though it is disabled; the empty
  // marks below show that nothing came of it.
  EXPECT_TRUE(harness.click_widget("Redact all 3"));
  harness.run_frames(1);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_TRUE(app.document->undo.empty());
  // Reached another way (the warning's answer), it says why it did nothing.
  redact_all_matches(app);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_EQ(app.ribbon.status_text,
            "Find is still reading the pages. Redact all is ready once every page has been "
            "searched.");

  state::take_page_words(app, true);
  harness.run_frames(1);
  // The label carries the match count, so the button has to be looked up again under its new name.
  button = ui::find_widget("Redact all 10");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
  ASSERT_TRUE(harness.click_widget("Redact all 10"));
  harness.run_frames(1);
  // Each match is a single word on one line, so here the boxes equal the matches.
  EXPECT_EQ(app.document->marks.size(), 10u);
  EXPECT_EQ(app.ribbon.status_text,
            "Marked 10 for redaction. They are taken out of the file when you save.");
}

TEST(FindBar, new_bytes_make_the_next_refresh_search_again) {
  state::App app;
  app.document = document_of({page_saying("alpha beta")});
  app.per_document.find.query = "alpha";
  search_all(app);
  ASSERT_EQ(app.per_document.find.matches.size(), 1u);
  // The query stays the same and only the bytes change, so a refresh that compared queries alone
  // would keep the old match.
  ASSERT_TRUE(state::replace_document_bytes(
                  *app.document, pdfedit::testing::build_pdf({page_saying("gamma delta")}))
                  .ok());
  search_all(app);
  EXPECT_TRUE(app.per_document.find.matches.empty());
  EXPECT_TRUE(app.per_document.find.snippets.empty());
}

TEST(FindBar, closing_keeps_the_options_only) {
  state::FindState find;
  find.query = "x";
  find.open = true;
  find.show_all = true;
  find.pattern = state::PatternKind::Dates;
  find.options = {true, true};
  // Set away from its default as well, to show that the record of what was searched is cleared
  // while the chosen options are kept.
  find.searched_options = {true, true};
  find.matches.push_back({});
  state::reset_find(find);
  state::FindState expected;
  expected.options = {true, true};
  // Comparing the whole state with a fresh one, options aside, catches any compared field that the
  // reset leaves behind.
  EXPECT_EQ(find, expected);
}

}  // namespace
}  // namespace pdf::panels

namespace pdf::panels {
namespace {

// A whole app frame showing a page of two short lines with the Select tool active. Its frames must
// have run before a page point is converted, since the conversion reads the list of visible pages.
struct SelectFrame {
  SelectFrame() : harness([this] { frame::update(app, window, hooks); }) {
    app.jobs.update.emplace();
    app.document = document_of({page_saying("one\ntwo")});
    app.editing.tool = state::Tool::Select;
    harness.run_frames(3);
  }
  // A page point on screen, through the shown page's transform and the zoom.
  ImVec2 screen_of(float x, float y) {
    // The page's six-number transform is applied first, then the zoom, then the page's corner on
    // screen. If the transform gives (10, 20), a zoom of 2 and a corner at (100, 50) lead to (120,
    // 90).
    const render::Rect& page = app.view.visible_pages.at(0).rect;
    const auto& t = state::page_geometry(*app.document, 0).transform;
    return {static_cast<float>(t[0] * x + t[2] * y + t[4]) * app.view.zoom + page.x,
            static_cast<float>(t[1] * x + t[3] * y + t[5]) * app.view.zoom + page.y};
  }

  state::App app;
  TestWindow window;
  frame::FrameHooks hooks;
  ui::testing::FrameHarness harness;
};

TEST(PageTextSelection, a_drag_over_two_lines_is_kept_copied_and_cleared_by_a_click) {
  SelectFrame f;
  // The test page writes 12-point lines from (36, 744), 14 apart.
  f.harness.press_at(f.screen_of(35, 748));
  // The second line's baseline is at 744 - 14 = 730, so both ends of the drag lie 4 points above a
  // baseline, within their lines. It starts just left of the text at 36 so that the first letter
  // is included.
  f.harness.move_mouse(f.screen_of(60, 734));
  // While the button is down the selection lives in the drag; releasing it turns that into the
  // kept text selection.
  ASSERT_TRUE(f.app.per_document.drag.has_value());
  EXPECT_EQ(f.app.per_document.drag->rects.size(), 2u);
  f.harness.release();
  ASSERT_TRUE(f.app.per_document.text_selection.has_value());
  EXPECT_EQ(f.app.per_document.text_selection->rects.size(), 2u);
  EXPECT_EQ(f.app.per_document.text_selection->text, "one\ntwo");
  f.harness.press_key(GLFW_KEY_C, {.ctrl = true});
  EXPECT_STREQ(ImGui::GetClipboardText(), "one\ntwo");
  EXPECT_EQ(f.app.ribbon.status_text, "Copied");
  // This point is well below and to the right of both lines, so the click hits no text and drops
  // the selection.
  f.harness.click_at(f.screen_of(200, 700));
  EXPECT_FALSE(f.app.per_document.text_selection.has_value());
}

}  // namespace
}  // namespace pdf::panels
