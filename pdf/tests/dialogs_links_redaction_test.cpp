// The link window and the two redaction windows: what their answers do to the document, and
// how the frame hosts them.

#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <string>
#include <vector>

#include "pdf/dialogs/redact_list_window.hpp"
#include "pdf/dialogs/redact_pages_window.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/mark_dialogs.hpp"
#include "pdf/state/phrase_search.hpp"
#include "pdf/tests/ribbon_test_frame.hpp"
#include "pdfedit/testing/tools.hpp"

namespace {

using pdf::state::App;
using pdf::state::DialogResult;
using pdf::state::LinkEditor;
using pdfedit::Link;
using pdfedit::Mark;
using pdfedit::testing::TestPage;

// The first member tells whether Escape was pressed, the second which button was chosen: 0 for the
// main one, 1 for Cancel. With neither, as in kLinkNothing, the window has not been answered. The
// redaction tests use the same values.
const DialogResult kMain{false, 0};
const DialogResult kLinkCancel{false, 1};
const DialogResult kLinkEscape{true, std::nullopt};
const DialogResult kLinkNothing{};

// Builds real PDF bytes and loads them as the program would, so page keys and geometry come from
// the loader. A file that fails to load stops the test at value().
pdf::state::Document document_of(std::vector<TestPage> pages) {
  return std::move(pdf::state::load_document(pdfedit::testing::build_pdf(pages), std::nullopt,
                                             "Invoices.pdf"))
      .value();
}

std::vector<TestPage> blank_pages(int count, int rotate = 0) {
  std::vector<TestPage> pages(static_cast<std::size_t>(count));
  for (TestPage& page : pages) page.rotate = rotate;
  return pages;
}

// The redaction warning is switched off here so that a main answer goes straight through. Tests
// about the warning turn it back on with answer_warning.
App app_with(std::vector<TestPage> pages) {
  App app;
  app.document = document_of(std::move(pages));
  app.settings.skip_redact_warning = true;
  return app;
}

// Brings the warning back and answers it with a fixed reply. The reply is captured by value
// because the callback outlives this call.
void answer_warning(App& app, bool confirmed) {
  app.settings.skip_redact_warning = false;
  app.desktop.ask = [confirmed](const std::string&, const std::string&, const std::string&) {
    return pdf::state::QuestionAnswer{confirmed, false};
  };
}

// Fills the editor from a mark: the address if it has one, and the web choice unless the link goes
// to a page. The page text is "1" whatever the link's own target, so tests that depend on the page
// set it themselves. The mark is moved last, since the lines above still read it.
LinkEditor editor_for(Mark mark, bool editing) {
  LinkEditor editor;
  if (const auto* link = std::get_if<Link>(&mark.kind); link && link->url)
    editor.address = *link->url;
  editor.page = "1";
  editor.web = !(std::get_if<Link>(&mark.kind) && std::get<Link>(mark.kind).to_page);
  editor.mark = std::move(mark);
  editor.editing = editing;
  return editor;
}

// Runs the link window's answer as the frame does: checked against the document first.
void answer_link(App& app, const LinkEditor& copy, const DialogResult& result,
                 bool remove = false) {
  // The editor is put into the state as well as passed on, so that a test can tell whether the
  // answer closed the window or left it open.
  app.dialogs.link_editor = copy;
  const auto check = pdf::state::check_link_editor(copy, app.document->pages.size());
  pdf::state::apply_link_result(app, copy, check, remove, result);
}

// Throws if the mark is not a link, which fails the test instead of reading the wrong kind.
const Link& link_of(const Mark& mark) { return std::get<Link>(mark.kind); }

TEST(LinkWindow, ThePageMustBeInTheDocument) {
  struct Case {
    const char* page;
    std::uint64_t pages;
    std::optional<std::string> problem;
  };
  const std::optional<std::string> five = "This PDF has 5 pages";
  // Blanks around the number and a leading plus are accepted. Zero, an empty field, a sign or
  // point that makes it no page number, and a number too long to hold get the same sentence as a
  // page past the end, so the user is told the range in each case.
  for (const Case& c :
       {Case{"3", 5, std::nullopt}, Case{" 3 ", 5, std::nullopt}, Case{"+3", 5, std::nullopt},
        Case{"5", 5, std::nullopt}, Case{"0", 5, five}, Case{"6", 5, five}, Case{"", 5, five},
        Case{"-3", 5, five}, Case{"3.0", 5, five}, Case{"99999999999999999999999", 5, five},
        Case{"2", 1, "This PDF has 1 page"}}) {
    LinkEditor editor;
    editor.web = false;
    editor.page = c.page;
    EXPECT_EQ(pdf::state::check_link_editor(editor, c.pages).problem, c.problem) << c.page;
  }
  // A new editor starts on the web choice, so the address is what gets checked here. An address
  // without a scheme is given https, and the page stays 0 because it is not used.
  LinkEditor web;
  web.address = "not an address";
  EXPECT_TRUE(pdf::state::check_link_editor(web, 5).problem);
  web.address = "example.com";
  EXPECT_EQ(pdf::state::check_link_editor(web, 5),
            (pdf::state::LinkCheck{std::nullopt, "https://example.com", 0}));
}

TEST(LinkWindow, ANewLinkTakesTheNextIdIsSelectedAndIsOneUndoStep) {
  App app = app_with(blank_pages(3));
  pdf::state::Document& document = *app.document;
  const std::uint64_t before = document.last_mark_id;
  // The mark comes in with id 0 on page key 2. Adding it must replace that id with the next one,
  // so the id expected below is worked out from last_mark_id before the answer.
  LinkEditor editor =
      editor_for({0, 2, 10, 20, Link{50, 12, std::nullopt, std::nullopt, std::nullopt}}, false);
  editor.address = "example.com";
  answer_link(app, editor, kMain);
  ASSERT_EQ(document.marks.size(), 1u);
  EXPECT_EQ(document.marks[0].id, before + 1);
  EXPECT_EQ(app.per_document.selected_mark, before + 1);
  EXPECT_EQ(link_of(document.marks[0]).url, "https://example.com");
  EXPECT_EQ(document.undo.size(), 1u);
  EXPECT_FALSE(app.dialogs.link_editor);
}

TEST(LinkWindow, AProblemKeepsTheWindowOpenAndShownUntilMended) {
  App app = app_with(blank_pages(12));
  LinkEditor editor =
      editor_for({0, 1, 10, 20, Link{50, 12, std::nullopt, std::nullopt, std::nullopt}}, false);
  editor.web = false;
  editor.page = "";
  answer_link(app, editor, kMain);
  ASSERT_TRUE(app.dialogs.link_editor);
  EXPECT_TRUE(app.dialogs.link_editor->show_errors);
  // Checking the editor that was kept, rather than the one passed in, shows that what was typed
  // survived the refused answer.
  EXPECT_EQ(pdf::state::check_link_editor(*app.dialogs.link_editor, 12).problem,
            "This PDF has 12 pages");
  EXPECT_TRUE(app.document->marks.empty());
  // A refused answer must not leave an empty undo step behind.
  EXPECT_TRUE(app.document->undo.empty());
}

TEST(LinkWindow, ChangingALinkSetsOneTargetAndKeepsTheTopOnlyForTheSamePage) {
  // In a Link the address is followed by the page key and then the top, so "2, 300.0f" is a place
  // on page 2. Only one of address and page is set after a change, and the top survives only when
  // the page is the same, since it would mean nothing on another page.
  struct Case {
    const char* name;
    Link before;
    bool web;
    const char* page;
    Link after;
  };
  // Page keys of a fresh file are 1 to n, so page 2 is key 2.
  const std::vector<Case> cases = {
      {"page to web",
       {50, 12, std::nullopt, 2, 300.0f},
       true,
       "1",
       {50, 12, "https://example.com", std::nullopt, std::nullopt}},
      {"web to page",
       {50, 12, "https://example.com", std::nullopt, std::nullopt},
       false,
       "3",
       {50, 12, std::nullopt, 3, std::nullopt}},
      {"same page",
       {50, 12, std::nullopt, 2, 300.0f},
       false,
       "2",
       {50, 12, std::nullopt, 2, 300.0f}},
      {"other page",
       {50, 12, std::nullopt, 2, 300.0f},
       false,
       "3",
       {50, 12, std::nullopt, 3, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    App app = app_with(blank_pages(3));
    pdf::state::Document& document = *app.document;
    // A redaction box on either side of the link shows whether a change replaces it in place:
    // removed and added again, it would end up at index 2 instead of 1. Marks added this way make
    // no undo step, so the count below belongs to the answer alone.
    pdf::state::add_mark(document, 1, 5, 5, pdfedit::Redact{5, 5});
    const std::uint64_t id = *pdf::state::add_mark(document, 1, 10, 20, c.before);
    pdf::state::add_mark(document, 1, 5, 5, pdfedit::Redact{5, 5});
    app.per_document.selected_mark = 1;
    ASSERT_GE(document.marks.size(), 2u);
    LinkEditor editor = editor_for(document.marks[1], true);
    editor.web = c.web;
    // Address and page are both filled in whichever is chosen, so the side not chosen must be
    // ignored: going from page to web, the page "1" leaves no trace in the result.
    editor.address = "example.com";
    editor.page = c.page;
    answer_link(app, editor, kMain);
    ASSERT_EQ(document.marks.size(), 3u);
    EXPECT_EQ(document.marks[1].id, id) << "keeps its id and its place";
    EXPECT_EQ(link_of(document.marks[1]), c.after);
    EXPECT_EQ(app.per_document.selected_mark, 1u) << "the selection stays";
    EXPECT_EQ(document.undo.size(), 1u);
  }
}

TEST(LinkWindow, RemoveIsOneUndoStepAndCancelEscapeChangeNothing) {
  App app = app_with(blank_pages(3));
  pdf::state::Document& document = *app.document;
  const std::uint64_t id = *pdf::state::add_mark(
      document, 1, 10, 20, Link{50, 12, "https://a.example", std::nullopt, std::nullopt});
  app.per_document.selected_mark = id;
  ASSERT_GE(document.marks.size(), 1u);
  const LinkEditor editor = editor_for(document.marks[0], true);
  // A copy to compare with, used after Cancel and Escape and again after the undo, which must
  // bring the mark back whole, id included.
  const std::vector<Mark> marks = document.marks;
  // Both answers run on the same document, as neither may change it. The helper opens the editor
  // again before each one.
  for (const DialogResult& r : {kLinkCancel, kLinkEscape}) {
    answer_link(app, editor, r);
    EXPECT_FALSE(app.dialogs.link_editor);
    EXPECT_EQ(document.marks, marks);
    EXPECT_TRUE(document.undo.empty());
    EXPECT_EQ(app.per_document.selected_mark, id);
  }
  answer_link(app, editor, kLinkNothing);
  EXPECT_EQ(app.dialogs.link_editor, editor) << "no button keeps what was typed";

  // Removing travels as its own flag beside the result, so it must work although no button of the
  // window was chosen.
  answer_link(app, editor, kLinkNothing, /*remove=*/true);
  EXPECT_TRUE(document.marks.empty());
  EXPECT_FALSE(app.per_document.selected_mark);
  EXPECT_FALSE(app.dialogs.link_editor);
  pdf::state::undo_or_redo(app, false);
  EXPECT_EQ(document.marks, marks);
}

// The mark with id 41 is not in the document, as when it was removed while its window was open.
// The change must not add it back; the window closes, and the answer still counts as one undo
// step.
TEST(LinkWindow, AChangedLinkThatIsGoneStoresNothing) {
  App app = app_with(blank_pages(2));
  LinkEditor editor = editor_for(
      {41, 1, 10, 20, Link{50, 12, "https://a.example", std::nullopt, std::nullopt}}, true);
  answer_link(app, editor, kMain);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_FALSE(app.dialogs.link_editor);
}

// The page's corners as shown, through the page's display transform.
pdfedit::Rect shown_box(const pdf::state::PageGeometry& g, const Mark& mark) {
  const auto& box = std::get<pdfedit::Redact>(mark.kind);
  const auto& t = g.transform;
  // Starting from opposite infinities lets the first corner set all four bounds without a special
  // case.
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  // All four corners are needed because a turn changes which of them is the top left. With the
  // transform {0, 1, -1, 0, 100, 0}, a box 200 wide and 100 high at the origin has corners at
  // (100, 0) and (0, 200), so it is shown 100 wide and 200 high.
  for (auto [x, y] : {std::pair{mark.x, mark.y},
                      {mark.x + box.width, mark.y},
                      {mark.x, mark.y + box.height},
                      {mark.x + box.width, mark.y + box.height}}) {
    const float sx = static_cast<float>(t[0] * x + t[2] * y + t[4]);
    const float sy = static_cast<float>(t[1] * x + t[3] * y + t[5]);
    x0 = std::min(x0, sx), y0 = std::min(y0, sy), x1 = std::max(x1, sx), y1 = std::max(y1, sy);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

TEST(RedactPages, ListedPagesAreBoxedWholeAsShownInOneUndoStep) {
  // The boxes are stored in the page's own space but must cover the page as shown, so the file's
  // rotation is varied.
  for (int rotate : {0, 90, 270}) {
    SCOPED_TRACE(rotate);
    App app = app_with(blank_pages(6, rotate));
    pdf::state::Document& document = *app.document;
    ASSERT_GE(document.pages.size(), 3u);
    document.pages[2].quarter_turns = 1;  // turned in this program as well
    // Pages 1, 3, 4 and 5 are listed; 2 and 6 are left out, so a box on either would show up in
    // the count or in the keys.
    const auto parsed = pdf::state::parse_redact_pages(app, "1, 3 to 5");
    pdf::state::apply_redact_pages_result(app, "1, 3 to 5", parsed, kMain);
    ASSERT_EQ(document.marks.size(), 4u);
    const std::vector<std::uint64_t> keys{1, 3, 4, 5};
    for (std::size_t k = 0; k < 4; ++k) {
      const Mark& mark = document.marks[k];
      EXPECT_EQ(mark.page, keys[k]);
      // page_geometry takes a position counted from 0, while marks carry page keys. In a freshly
      // loaded file the keys run from 1, so key 3 is position 2.
      const auto g = pdf::state::page_geometry(document, keys[k] - 1);
      const pdfedit::Rect shown = shown_box(g, mark);
      EXPECT_NEAR(shown.x, 0, 0.01);
      EXPECT_NEAR(shown.y, 0, 0.01);
      EXPECT_NEAR(shown.width, g.width, 0.01);
      EXPECT_NEAR(shown.height, g.height, 0.01);
    }
    EXPECT_EQ(app.ribbon.status_text,
              "4 pages marked for redaction. They are taken out of the file when you save.");
    EXPECT_FALSE(app.dialogs.redact_pages);
    pdf::state::undo_or_redo(app, false);
    EXPECT_TRUE(document.marks.empty()) << "one undo takes every box";
  }
}

TEST(RedactPages, OnePageSaysSoAndNothingIsMarkedWithoutGoingAhead) {
  App app = app_with(blank_pages(10));
  pdf::state::apply_redact_pages_result(app, "3", pdf::state::parse_redact_pages(app, "3"), kMain);
  EXPECT_EQ(app.ribbon.status_text,
            "Page 3 marked for redaction. It is taken out of the file when you save.");
  EXPECT_EQ(app.document->marks.size(), 1u);

  struct Case {
    const char* name;
    std::string list;
    DialogResult result;
    bool warning_answer;
  };
  // Each case has one thing that stops it. For Cancel, Escape and the bad list the warning would
  // be accepted, so it cannot be what holds the marks back; in the declined case the list and the
  // button are good and the warning says no.
  for (const Case& c :
       {Case{"declined", "1", kMain, false}, Case{"cancel", "1", kLinkCancel, true},
        Case{"escape", "1", kLinkEscape, true}, Case{"bad list", "2 to 40", kMain, true}}) {
    SCOPED_TRACE(c.name);
    App other = app_with(blank_pages(3));
    answer_warning(other, c.warning_answer);
    other.dialogs.redact_pages = c.list;
    pdf::state::apply_redact_pages_result(other, c.list,
                                          pdf::state::parse_redact_pages(other, c.list), c.result);
    // The window closes in all four cases, the bad list included, unlike the link window, which
    // stays open on a problem.
    EXPECT_FALSE(other.dialogs.redact_pages);
    EXPECT_TRUE(other.document->marks.empty());
    EXPECT_TRUE(other.document->undo.empty());
    EXPECT_TRUE(other.ribbon.status_text.empty());
  }
}

TEST(RedactPages, StatusLineFollowsTheList) {
  App app = app_with(blank_pages(3));
  auto status = [&](const char* list) {
    return pdf::dialogs::redact_pages_status(pdf::state::parse_redact_pages(app, list));
  };
  EXPECT_EQ(status("3"), "Page 3 will be blacked out completely.");
  EXPECT_EQ(status("1 to 3"), "3 pages will be blacked out completely.");
  EXPECT_EQ(status("2 to 4"), "This PDF has 3 pages");
  // The lambda holds the app by reference, so it now parses without a document. That must count as
  // 0 pages rather than fail.
  app.document.reset();
  EXPECT_EQ(status("1"), "This PDF has 0 pages");
}

// Page 1 holds the word three times in three spellings: Invoice, INVOICE and invoice. Page 2 has
// none of them, so it shows what must be left alone, and its "bills" gives the list test a match
// of its own.
std::vector<TestPage> invoices() {
  TestPage first;
  first.text = "Invoice 12 for INVOICE\nsecond invoice line";
  TestPage second;
  second.text = "No bills here";
  return {first, second};
}

TEST(RedactList, CountsFollowTheListAndFindsOptionsAndAreCachedByKey) {
  App app = app_with(invoices());
  pdf::state::RedactListWindow window{"Invoice\nINVOICE\n", std::nullopt, 0};
  // The window is used by reference so that the count kept in it lasts from one call to the next,
  // as it does between frames.
  auto count = [&] {
    const auto phrases =
        pdf::state::redaction_phrases(window.list, app.per_document.find.options.match_case);
    return std::pair{phrases.size(), pdf::state::redact_list_count(app, window, phrases)};
  };
  // With case ignored the two lines are one phrase, found three times. With case matched they are
  // two phrases, each found once, which gives 2 and 2 below; the lower-case invoice no longer
  // counts.
  EXPECT_EQ(count(), (std::pair<std::size_t, std::uint64_t>{1, 3}));
  app.per_document.find.options.match_case = true;
  EXPECT_EQ(count(), (std::pair<std::size_t, std::uint64_t>{2, 2}));
  // An unchanged key does not search: a count planted for it is what comes back.
  window.cached_count = 99;
  EXPECT_EQ(count().second, 99u);
  // Changing an option changes the key, so the planted 99 must give way to a new search. The same
  // holds for the list's text below.
  app.per_document.find.options.whole_words = true;
  EXPECT_EQ(count().second, 2u);
  window.list = "nothing like it";
  EXPECT_EQ(count().second, 0u);
  // The phrases that found nothing are kept to be named.
  app.per_document.find.options = {};
  window.list = "invoice\nJane Doe\nbills";
  // Case is ignored again: invoice is found three times and bills once, which makes 4, and Jane
  // Doe is the one phrase without a match.
  EXPECT_EQ(count().second, 4u);
  EXPECT_EQ(window.cached_missing, std::vector<std::string>{"Jane Doe"});
}

TEST(RedactList, StatusLine) {
  using pdf::dialogs::redact_list_status;
  EXPECT_EQ(redact_list_status(0, 0, false, false), "Type one word or phrase a line.");
  EXPECT_EQ(redact_list_status(1, 4, false, false), "4 matches for 1 words or phrases.");
  // With no matches the count gives way to a plain sentence, and the last flag adds the reminder
  // that Find's options apply, as they may be why nothing was found.
  EXPECT_EQ(redact_list_status(2, 0, false, true),
            "None of these is in the PDF. Uses Find's Match case and Whole words.");
  EXPECT_EQ(redact_list_status(3, 4, false, false, {"Jane Doe", "ACME"}),
            "4 matches for 3 words or phrases. Not found: \u201cJane Doe\u201d, "
            "\u201cACME\u201d.");
}

TEST(RedactList, RedactBoxesEveryMatchGrownAPointInOneUndoStep) {
  App app = app_with(invoices());
  const std::vector<std::string> phrases{"invoice"};
  // The matches are searched for separately and serve as the measure for the marks, which must
  // come in the same order.
  const auto matches = pdf::state::find_phrases_on_pages(app, phrases);
  ASSERT_EQ(matches.size(), 3u);
  pdf::state::apply_redact_list_result(app, {"invoice", std::nullopt, 0}, phrases, kMain);
  const auto& marks = app.document->marks;
  ASSERT_EQ(marks.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    // Here a match gives one box, made from its first rectangle. Moving the corner by 1 and adding
    // 2 to the size leaves a point on each side: a match at x 72 that is 40 wide gets a box from
    // 71 to 113.
    const pdfedit::Rect& r = matches[k].rects.at(0);
    const auto& box = std::get<pdfedit::Redact>(marks[k].kind);
    EXPECT_EQ(marks[k].page, matches[k].page);
    EXPECT_FLOAT_EQ(marks[k].x, r.x - 1);
    EXPECT_FLOAT_EQ(marks[k].y, r.y - 1);
    EXPECT_FLOAT_EQ(box.width, r.width + 2);
    EXPECT_FLOAT_EQ(box.height, r.height + 2);
  }
  EXPECT_EQ(app.ribbon.status_text,
            "Marked 3 for redaction. They are taken out of the file when you save.");
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_FALSE(app.dialogs.redact_list);
}

TEST(RedactList, ADeclinedWarningCancelAndEscapeAddNothing) {
  // The main button stops at the declined warning, while Cancel and Escape stop at the window
  // itself; the three must end alike, with the window closed and no undo step.
  for (const DialogResult& r : {kMain, kLinkCancel, kLinkEscape}) {
    App app = app_with(invoices());
    answer_warning(app, false);
    app.dialogs.redact_list = pdf::state::RedactListWindow{"invoice", std::nullopt, 0};
    pdf::state::apply_redact_list_result(app, *app.dialogs.redact_list, {"invoice"}, r);
    EXPECT_FALSE(app.dialogs.redact_list);
    EXPECT_TRUE(app.document->marks.empty());
    EXPECT_TRUE(app.document->undo.empty());
  }
}

// The windows in the whole frame update.
struct DialogFrame : ribbon_testing::RibbonFrame {
  // The base frame comes with its own document, so this one is put in its place before two frames
  // are run to take it up. The warning is off so that the Redact button acts at once.
  explicit DialogFrame(std::vector<TestPage> pages) {
    app.document = document_of(std::move(pages));
    app.settings.skip_redact_warning = true;
    harness.run_frames(2);
  }
  // Looks among the widgets the frame recorded, so a change of state is seen only after another
  // frame has run. The harness's context is made current first.
  bool shows(std::string_view text) {
    ImGui::SetCurrentContext(harness.context());
    return ui::find_widget(text) != nullptr;
  }
  void enter() { harness.press_key(ui::testing::key_code(ImGuiKey_Enter)); }
};

TEST(RedactWindows, AListThatDoesNotParseShowsWhyAndEnterDoesNothing) {
  DialogFrame f(blank_pages(3));
  f.app.dialogs.redact_pages = "2 to 4";
  f.harness.run_frames(3);
  EXPECT_TRUE(f.shows("This PDF has 3 pages"));
  EXPECT_FALSE(f.widget("Redact").enabled);
  // Enter must be held back here while the button is disabled. If it went through as the main
  // answer, apply_redact_pages_result would close the window on this bad list and what was typed
  // would be lost.
  f.enter();
  f.harness.run_frames(1);
  EXPECT_TRUE(f.app.dialogs.redact_pages);
  EXPECT_TRUE(f.app.document->marks.empty());
  // The field holds the focus, so the list can be mended and Enter then redacts.
  f.harness.press_key(ui::testing::key_code(ImGuiKey_End));
  // End and Backspace take off the 4, so typing 3 makes the list "2 to 3", which fits the three
  // pages and gives two marks.
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Backspace));
  f.harness.type_text("3");
  EXPECT_EQ(f.app.dialogs.redact_pages, "2 to 3");
  f.enter();
  f.harness.run_frames(1);
  EXPECT_FALSE(f.app.dialogs.redact_pages);
  EXPECT_EQ(f.app.document->marks.size(), 2u);
}

TEST(RedactWindows, RedactAListCountsAsYouTypeAndRedactsOnItsButton) {
  DialogFrame f(invoices());
  f.app.dialogs.redact_list = pdf::state::RedactListWindow{};
  f.harness.run_frames(2);
  EXPECT_TRUE(f.shows("Type one word or phrase a line."));
  // The button reads plain Redact while there is nothing to redact and carries the count once
  // there is, so it is found below as "Redact 3".
  EXPECT_FALSE(f.widget("Redact").enabled);
  ASSERT_TRUE(f.harness.click_widget("Words and phrases"));
  // The newline is typed into the field and starts a second phrase. Find's case matching is off,
  // so the two spellings merge into one phrase with three matches.
  f.harness.type_text("Invoice\nINVOICE");
  f.harness.run_frames(1);
  EXPECT_TRUE(f.shows("3 matches for 1 words or phrases."));
  f.click("Redact 3");
  EXPECT_FALSE(f.app.dialogs.redact_list);
  EXPECT_EQ(f.app.document->marks.size(), 3u);
  EXPECT_EQ(f.app.document->undo.size(), 1u);
}

TEST(LinkWindowFrame, ThePageFieldKeepsDigitsAndEnterAddsTheLink) {
  DialogFrame f(blank_pages(5));
  f.app.dialogs.link_editor =
      editor_for({0, 1, 10, 20, Link{50, 12, std::nullopt, std::nullopt, std::nullopt}}, false);
  f.harness.run_frames(2);
  EXPECT_TRUE(f.shows("Add a link"));
  f.click("A page in this PDF");
  ASSERT_TRUE(f.harness.click_widget("Page"));
  // Clears the "1" that editor_for put in the field. The plus and the letter are then dropped as
  // they are typed, leaving "12".
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Backspace));
  f.harness.type_text("+1a2");
  EXPECT_EQ(f.app.dialogs.link_editor->page, "12");
  f.enter();
  f.harness.run_frames(1);
  ASSERT_TRUE(f.app.dialogs.link_editor) << "a page past the end keeps the window open";
  EXPECT_TRUE(f.shows("This PDF has 5 pages"));
  // The window stays where it was, so the click lands on the field and selects its words.
  ASSERT_TRUE(f.harness.click_widget("Page"));
  // End drops the selection made by the click, so Backspace takes off just the 2 and leaves "1".
  // Without it the whole field would be emptied, and the problem would still be there.
  f.harness.press_key(ui::testing::key_code(ImGuiKey_End));
  f.harness.press_key(ui::testing::key_code(ImGuiKey_Backspace));
  f.harness.run_frames(1);
  EXPECT_FALSE(f.shows("This PDF has 5 pages")) << "the line follows the typing";
  f.click("Add link");
  ASSERT_FALSE(f.app.dialogs.link_editor);
  // A new mark goes to the end of the list, so the last one is the link just added.
  const Mark& added = f.app.document->marks.back();
  EXPECT_EQ(link_of(added).to_page, 1u);
  EXPECT_EQ(f.app.per_document.selected_mark, added.id);
}

}  // namespace

namespace {

// Follows a phrase from the window to the saved bytes. The other tests stop at the marks; this one
// shows that saving takes the words out of the file and does not just draw over them.
TEST(RedactWindows, APhraseRedactedThroughTheListIsGoneFromTheSavedFile) {
  DialogFrame f(invoices());
  f.app.dialogs.redact_list = pdf::state::RedactListWindow{"invoice", std::nullopt, 0};
  f.harness.run_frames(2);
  f.click("Redact 3");
  auto saved = pdf::state::edited_pdf_bytes(f.app);
  ASSERT_TRUE(saved) << saved.error();
  const base::Bytes& bytes = saved.value().bytes;
  // The text checks mean little on a broken file, so qpdf first confirms that the structure holds.
  EXPECT_EQ(pdfedit::testing::qpdf_check(bytes).exit_code, 0);
  const std::string text = pdfedit::testing::pdftotext(bytes);
  // Searching without the first letter finds Invoice and invoice alike; the capital spelling needs
  // the search of its own below.
  EXPECT_EQ(text.find("nvoice"), std::string::npos) << text;
  EXPECT_EQ(text.find("NVOICE"), std::string::npos) << text;
  // Reads page 2 by itself: its words must still be there, which rules out a save that passes by
  // losing the text altogether.
  EXPECT_NE(pdfedit::testing::pdftotext(bytes, 2, 2).find("No bills here"), std::string::npos);
}

}  // namespace
