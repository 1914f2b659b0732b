/*
 * Drives the text box editor with simulated clicks and keys, then checks the marks, the undo list
 * and the saved PDF that come out. The base fixture owns the app state and a frame harness whose
 * callback draws the document view, so input given to the harness passes through the view into
 * app.document and app.per_document, where the tests read it. Many tests run one more frame after
 * typing before they look. A derived fixture opens a ready-made box under the Select tool and
 * works the format bar by its widget labels. Tests that save pass the document's bytes, pages,
 * marks and edits to save_edited_pdf and examine the result with command-line PDF tools.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "pdf/ribbon/format_bar.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/text_box_editing.hpp"
#include "pdf/view/text_box_editing_field.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/tools.hpp"
#include "pdfedit/textbox/description.hpp"
#include "pdfedit/textbox/layout.hpp"
#include "pdfedit/textbox/run_editing.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::state::Tool;
using pdfedit::TextBox;
using pdfedit::TextRun;
using ui::testing::key_code;
using ui::testing::Modifiers;

const ImVec2 text_box_display{1000, 800};

// Builds the runs that tests compare with the box's own. A run left without a size or family
// carries none of its own, so equality also checks that editing did not write one into it.
TextRun run(std::string text, bool bold = false, std::optional<float> size = std::nullopt) {
  TextRun r;
  r.text = std::move(text);
  r.bold = bold;
  r.size = size;
  return r;
}

struct TextBoxTest : ::testing::Test {
  pdf::state::App app;
  view_testing::FakeShell shell;
  // Declared last, so it is built after and destroyed before the app and the shell that its
  // callback draws with.
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(text_box_display)};

  // Uses EXPECT and a plain if because the ASSERT macros return from the function, which a
  // constructor does not allow. If loading fails, app.document stays empty.
  TextBoxTest() {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}}), std::nullopt, "boxes");
    EXPECT_TRUE(loaded) << loaded.error();
    if (loaded) app.document.emplace(std::move(loaded).value());
    app.editing.format_bar = pdf::ribbon::format_bar;
    pdf::state::set_tool(app, Tool::TextBox);
    // screen_of reads app.view.visible_pages, so the view has to be drawn before a test can turn
    // page points into clicks.
    harness.run_frames(2);
  }

  void frame() {
    view_testing::central_window(text_box_display,
                                 [this] { pdf::view::document_view(app, app.view, shell, false); });
  }

  // Takes a point in PDF page space (y up), applies the page's affine transform to get points from
  // the top left of the page as shown, then scales by the zoom and adds the page's place on
  // screen. On an unturned page 792 points high, (100, 400) becomes (100, 392) before the zoom.
  ImVec2 screen_of(float x, float y) {
    for (const auto& p : app.view.visible_pages) {
      if (p.index != 0) continue;
      const auto& t = pdf::state::page_geometry(*app.document, 0).transform;
      return {p.rect.x + static_cast<float>(t[0] * x + t[2] * y + t[4]) * app.view.zoom,
              p.rect.y + static_cast<float>(t[1] * x + t[3] * y + t[5]) * app.view.zoom};
    }
    // The failure is recorded but the test runs on with the point (0, 0), so later failures in the
    // same test may merely follow from this one.
    ADD_FAILURE() << "the first page is not shown";
    return {};
  }

  // The pointer goes into the marks vector. Adding or removing a mark can invalidate it, so look
  // the mark up again by id after such a step.
  const pdfedit::Mark* mark(std::uint64_t id) {
    for (const pdfedit::Mark& m : app.document->marks)
      if (m.id == id) return &m;
    return nullptr;
  }
  // Null both when the mark is gone and when it is of another kind, so a test that means "deleted"
  // has to ask mark() instead.
  const TextBox* box(std::uint64_t id) {
    const pdfedit::Mark* m = mark(id);
    return m ? std::get_if<TextBox>(&m->kind) : nullptr;
  }

  // Needs the TextBox tool, which the constructor sets, and a spot at (100, 400) with no box on it
  // yet. The edit is still open on return, with the caret after the text. The optional is read
  // unchecked, so the click must have started an edit.
  std::uint64_t new_box_with(std::string_view text) {
    harness.click_at(screen_of(100, 400));
    harness.type_text(text);
    harness.run_frames(1);
    return *app.per_document.editing_mark;
  }

  // Puts the mark straight into the document, which records no undo step, unlike a box made by a
  // click. Raising last_mark_id keeps the id apart from those that the editor gives out later.
  std::uint64_t add_box(TextBox kind) {
    const std::uint64_t id = ++app.document->last_mark_id;
    app.document->marks.push_back({id, app.document->pages[0].page_key, 100, 350, std::move(kind)});
    return id;
  }

  void press(ImGuiKey key, Modifiers m = {}) { harness.press_key(key_code(key), m); }
};

// The defaults match what a click creates: 12 point Helvetica in black, aligned left and not
// turned. The first test compares a new box with this value as a whole, so a changed default has
// to change here too.
TextBox plain_box(std::vector<TextRun> runs, float size = 12) {
  return TextBox{
      std::move(runs), size, pdfedit::Helvetica{}, {0, 0, 0}, pdfedit::TextAlign::Left, 0, false};
}

TEST_F(TextBoxTest, a_click_makes_an_empty_box_below_the_point_that_takes_the_keyboard) {
  harness.click_at(screen_of(100, 400));
  ASSERT_TRUE(app.per_document.editing_mark);
  const pdfedit::Mark* made = mark(*app.per_document.editing_mark);
  ASSERT_TRUE(made);
  // The box keeps the x of the click, while its y lies 4 points lower: a click at 400 gives 396.
  // The tolerance is under one point.
  EXPECT_NEAR(made->x, 100, 0.75);
  EXPECT_NEAR(made->y, 396, 0.75);
  EXPECT_EQ(std::get<TextBox>(made->kind), plain_box({}, 12));
  EXPECT_EQ(app.per_document.selected_mark, app.per_document.editing_mark);

  harness.type_text("abc");
  harness.run_frames(1);
  EXPECT_EQ(box(made->id)->runs, std::vector<TextRun>{run("abc")});
  EXPECT_TRUE(harness.io().WantTextInput);
}

// Each case turns the page by the file's own rotation, by the user's quarter turns or by both. The
// box is then typed, saved and located by pdftotext, whose coordinates are those of the page as
// shown, so one pair of expected numbers serves all the cases.
TEST_F(TextBoxTest, a_box_typed_on_a_turned_page_reads_as_typed_in_the_saved_file) {
  struct Case {
    int rotate;
    std::uint8_t user_turns;
  };
  for (const Case c : {Case{90, 0}, Case{180, 0}, Case{270, 0}, Case{0, 1}, Case{90, 3}}) {
    pdfedit::testing::TestPage page;
    page.rotate = c.rotate;
    auto loaded = pdf::state::load_document(pdfedit::testing::build_pdf({page}), std::nullopt, "t");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    ASSERT_GE(app.document->pages.size(), 1u);
    app.document->pages[0].quarter_turns = c.user_turns;
    // The document was replaced but per_document was not, so these would still refer to marks of
    // the previous case. Without the resets an old edit could carry over into the new page.
    app.per_document.editing_mark.reset();
    app.per_document.selected_mark.reset();
    app.per_document.text_box_session.reset();
    harness.run_frames(2);
    // A click 100 points from the left and 150 from the top of the page as it is shown.
    const auto& t = pdf::state::page_geometry(*app.document, 0).transform;
    const float shown_x = 100, shown_y = 150;
    // screen_of expects page space, so the shown point is taken back through the inverse of the
    // transform: subtract the offset, then apply the inverse 2x2 matrix. For an unturned page 792
    // points high, det is -1 and sy is 150 - 792 = -642, which gives x = 100 and y = 642.
    const double det = t[0] * t[3] - t[1] * t[2];
    const double sx = shown_x - t[4], sy = shown_y - t[5];
    const auto x = static_cast<float>((t[3] * sx - t[2] * sy) / det);
    const auto y = static_cast<float>((t[0] * sy - t[1] * sx) / det);
    harness.click_at(screen_of(x, y));
    harness.type_text("Sideways");
    harness.run_frames(1);
    press(ImGuiKey_Enter);
    ASSERT_FALSE(app.per_document.editing_mark) << c.rotate;
    const pdf::state::Document& doc = *app.document;
    auto saved = pdfedit::save_edited_pdf(doc.bytes, doc.pages, doc.marks, doc.edits);
    ASSERT_TRUE(saved) << saved.error();
    const auto word =
        pdfedit::testing::find_pdf_word(pdfedit::testing::pdftotext_words(*saved), "Sideways");
    ASSERT_TRUE(word) << c.rotate << " " << int(c.user_turns);
    // A word that reads across the page is much wider than high. If it had been saved along the
    // turned page's own axes, its box would be higher than wide and this would fail.
    EXPECT_GT(word->x1 - word->x0, 2 * (word->y1 - word->y0))
        << c.rotate << " " << int(c.user_turns);
    EXPECT_NEAR(word->x0, shown_x, 2) << c.rotate << " " << int(c.user_turns);
    // The baseline lies 4 points below the click, and the box of a word reaches a little past its
    // baseline. The bottom may therefore fall between 150 and 158.
    EXPECT_NEAR(word->y1, shown_y + 4, 4) << c.rotate << " " << int(c.user_turns);
  }
}

TEST_F(TextBoxTest, a_word_selected_backwards_by_word_and_made_bold_keeps_the_rest_plain) {
  const std::uint64_t id = new_box_with("Hello world");
  // The caret stands after the last letter, so one step back by word selects "world" and leaves
  // the space before it in the plain run.
  press(ImGuiKey_LeftArrow, {.ctrl = true, .shift = true});
  harness.press_key('B', {.ctrl = true});
  harness.run_frames(1);
  EXPECT_EQ(box(id)->runs, (std::vector<TextRun>{run("Hello "), run("world", true)}));
  // The toggle leaves the keyboard with the box.
  harness.press_key(key_code(ImGuiKey_End));
  // Text typed at the end of a run takes that run's style, so the mark joins the bold run instead
  // of starting a third one.
  harness.type_text("!");
  harness.run_frames(1);
  EXPECT_EQ(box(id)->runs, (std::vector<TextRun>{run("Hello "), run("world!", true)}));
}

TEST_F(TextBoxTest, bold_in_an_empty_box_styles_what_is_typed_next_and_is_then_forgotten) {
  harness.click_at(screen_of(100, 400));
  const std::uint64_t id = *app.per_document.editing_mark;
  // An empty box has no run that could hold the style, so it waits in typing_style. The first text
  // typed takes it over and clears it, which the last line of this test checks.
  harness.press_key('B', {.ctrl = true});
  EXPECT_TRUE(app.per_document.typing_style && app.per_document.typing_style->bold);
  harness.type_text("ab");
  harness.run_frames(1);
  EXPECT_EQ(box(id)->runs, std::vector<TextRun>{run("ab", true)});
  EXPECT_FALSE(app.per_document.typing_style);
}

// The program draws a frame only when something happens, so the frame that took a burst of typing
// may stay on screen a while: its frame holds every word of it, on one row.
TEST_F(TextBoxTest, the_frame_grows_with_the_words_in_the_frame_that_takes_them) {
  harness.click_at(screen_of(100, 400));
  ASSERT_TRUE(app.per_document.editing_mark);
  const std::uint64_t id = *app.per_document.editing_mark;
  ASSERT_GE(app.document->pages.size(), 1u);
  const std::uint64_t page = app.document->pages[0].page_key;
  harness.type_text("The parties agree that the lease ends on 30 June");  // one frame
  ASSERT_TRUE(box(id));
  // The right edge is worked out from the measured text, not read from the field. Two points
  // inside that edge belongs to the field only if it has already grown to the full width, and no
  // extra frame has run since the typing.
  const float width = pdfedit::textbox::runs_width(box(id)->runs, pdfedit::Helvetica{}, 12);
  EXPECT_TRUE(pdf::view::over_text_box_field(app, page, screen_of(100 + width - 2, 400)))
      << "the last word lies inside the frame";
  // Six points under the box's y of 396 is past the first row. Had the words wrapped in a field
  // still too narrow, a second row would cover this point.
  EXPECT_FALSE(pdf::view::over_text_box_field(app, page, screen_of(110, 390)))
      << "no row below the first";
  harness.run_frames(1);
  EXPECT_TRUE(pdf::view::over_text_box_field(app, page, screen_of(100 + width - 2, 400)));
}

TEST_F(TextBoxTest, a_click_inside_the_field_moves_the_caret_and_keeps_the_edit) {
  const std::uint64_t id = new_box_with("abcdef");
  harness.run_frames(30);  // not a double click
  // The box starts at x = 100, so this lands in the left part of the "a" and puts the caret before
  // it. The TextBox tool is still on, hence the count of marks below: a click inside an open field
  // must not create a second box.
  harness.click_at(screen_of(100.2f, 399));
  EXPECT_EQ(app.per_document.editing_mark, id);
  harness.type_text("X");
  harness.run_frames(1);
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "Xabcdef");
  EXPECT_EQ(app.document->marks.size(), 1u);
}

TEST_F(TextBoxTest, shift_enter_breaks_the_line_and_enter_ends_the_edit) {
  const std::uint64_t id = new_box_with("ab");
  press(ImGuiKey_Enter, {.shift = true});
  harness.type_text("cd");
  harness.run_frames(1);
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "ab\ncd");
  press(ImGuiKey_Enter);
  EXPECT_FALSE(app.per_document.editing_mark);
  EXPECT_TRUE(box(id));
}

TEST_F(TextBoxTest, a_box_emptied_and_ended_goes_and_leaves_no_undo_step) {
  // Counted before the box exists, so the check at the end shows that the step recorded for its
  // creation is withdrawn along with the box.
  const std::size_t steps = app.document->undo.size();
  const std::uint64_t id = new_box_with("x");
  press(ImGuiKey_Backspace);
  EXPECT_TRUE(box(id)->runs.empty());
  press(ImGuiKey_Escape);
  EXPECT_FALSE(app.per_document.editing_mark);
  EXPECT_FALSE(mark(id));
  EXPECT_EQ(app.document->undo.size(), steps);
}

TEST_F(TextBoxTest, typing_selection_word_moves_clipboard_and_the_fields_own_undo) {
  const std::uint64_t id = new_box_with("one two three");
  // From the start, one word step puts the caret at 4, before "two", and the shifted step selects
  // "two " with its space, 4 to 8. Cutting leaves "one three", and pasting at the end gives "one
  // threetwo ".
  press(ImGuiKey_Home);
  press(ImGuiKey_RightArrow, {.ctrl = true});
  press(ImGuiKey_RightArrow, {.ctrl = true, .shift = true});
  harness.press_key('X', {.ctrl = true});
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "one three");
  press(ImGuiKey_End);
  harness.press_key('V', {.ctrl = true});
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "one threetwo ");
  // While the field has the keyboard, Ctrl+Z takes back the paste inside the field. The box itself
  // stays, which an undo of the document's last step would have removed.
  harness.press_key('Z', {.ctrl = true});
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "one three");
  harness.press_key('A', {.ctrl = true});
  harness.type_text("new");
  harness.run_frames(1);
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "new");
}

TEST_F(TextBoxTest, undo_after_editing_an_old_box_again_undoes_only_that_edit) {
  const std::uint64_t id = new_box_with("one");
  press(ImGuiKey_Enter);
  // The box is opened again through the state, not by a click. The two bursts typed below come in
  // separate frames, yet they belong to one edit and must share one undo step.
  pdf::state::set_tool(app, Tool::Select);
  app.per_document.selected_mark = id;
  app.per_document.editing_mark = id;
  harness.run_frames(1);
  press(ImGuiKey_End);
  harness.type_text(" two");
  harness.run_frames(1);
  harness.type_text(" three");
  harness.run_frames(1);
  press(ImGuiKey_Enter);
  ASSERT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "one two three");

  pdf::state::undo_or_redo(app, false);
  ASSERT_TRUE(box(id));
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "one");
  // The second undo reaches the step that created the box, so the mark itself goes.
  pdf::state::undo_or_redo(app, false);
  EXPECT_FALSE(box(id));
}

TEST_F(TextBoxTest, opening_the_bar_on_a_box_of_a_fractional_size_changes_nothing) {
  const std::uint64_t id = add_box(plain_box({run("Heading", false, 18), run(" body")}, 12.4f));
  // A copy, not a pointer, since the value has to be compared after the frames have had their
  // chance to alter the box. The size of 12.4 and the run's own 18 would both show up a bar that
  // writes back a rounded number.
  const TextBox kept = *box(id);
  const std::size_t steps = app.document->undo.size();
  app.per_document.editing_mark = id;
  harness.run_frames(3);
  EXPECT_EQ(*box(id), kept);
  EXPECT_EQ(app.document->undo.size(), steps);
  // Proves that the bar was really drawn. Without it the test would also pass if no bar had
  // appeared at all.
  EXPECT_TRUE(ui::find_widget("Helvetica", ui::WidgetRole::combo_box));
}

TEST_F(TextBoxTest, an_editing_mark_on_no_shown_page_or_of_another_kind_takes_no_keys) {
  const std::uint64_t id = ++app.document->last_mark_id;
  pdfedit::Stamp stamp;
  ASSERT_GE(app.document->pages.size(), 1u);
  app.document->marks.push_back({id, app.document->pages[0].page_key, 100, 600, stamp});
  app.per_document.editing_mark = id;
  // Escape ends the edit of a text box. A stamp has no field to receive the key, so the editing
  // mark must stay as it was.
  press(ImGuiKey_Escape);
  EXPECT_EQ(app.per_document.editing_mark, id);
}

TEST_F(TextBoxTest, a_bold_word_and_lines_in_other_families_survive_saving_and_reopening) {
  pdf::shell::install_system_font_resolver();
  const std::uint64_t id = new_box_with("Hello world");
  press(ImGuiKey_Enter, {.shift = true});
  harness.type_text("Serif line");
  press(ImGuiKey_Enter, {.shift = true});
  harness.type_text("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97");
  harness.run_frames(1);
  // Places the caret by counting characters from the start of the whole text, with a line break
  // counting as one. Going to the start first also drops whatever selection the step before left
  // behind.
  auto caret_at = [&](int at) {
    press(ImGuiKey_Home, {.ctrl = true});
    for (int i = 0; i < at; ++i) press(ImGuiKey_RightArrow);
  };
  // "Hello " has 6 characters, so the caret stands before the "w" and five shifted steps select
  // "world". Further on, "Hello world" and its line break make 12, which is the start of the
  // second line.
  caret_at(6);
  for (int i = 0; i < 5; ++i) press(ImGuiKey_RightArrow, {.shift = true});
  harness.press_key('B', {.ctrl = true});
  caret_at(12);
  press(ImGuiKey_End, {.shift = true});
  // The font button is labelled with the current family. Opening the menu moves the keyboard to
  // its search field, so the text typed next filters the list and does not replace the selected
  // line.
  ASSERT_TRUE(harness.click_widget("Helvetica"));
  harness.run_frames(1);
  harness.type_text("dejavu serif");
  harness.run_frames(2);
  ASSERT_TRUE(harness.click_widget("DejaVu Serif", ui::WidgetRole::option));
  harness.run_frames(2);
  press(ImGuiKey_Enter);
  ASSERT_FALSE(app.per_document.editing_mark);
  const std::vector<TextRun> runs = box(id)->runs;
  // The five runs are "Hello ", the bold "world", the first line break, "Serif line" in its own
  // family, and the second break with the last line. The breaks stay outside the selections, which
  // is why the serif run has index 3.
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[1], run("world", true));
  ASSERT_TRUE(runs[3].family);
  EXPECT_EQ(runs[3].text, "Serif line");
  EXPECT_EQ(pdfedit::textbox::font_display_name(*runs[3].family), "DejaVu Serif");

  const pdf::state::Document& doc = *app.document;
  auto saved = pdfedit::save_edited_pdf(doc.bytes, doc.pages, doc.marks, doc.edits);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(pdfedit::testing::qpdf_check(*saved).exit_code, 0);
  const std::string fonts = pdfedit::testing::read_with(*saved, {"pdffonts", "{}"});
  // The space after the name matters: without it "Helvetica-Bold" would satisfy this search too,
  // and a missing plain font would go unnoticed.
  EXPECT_NE(fonts.find("Helvetica "), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("Helvetica-Bold"), std::string::npos) << fonts;
  // A plus sign before the name marks an embedded subset, since PDF puts a short tag and a plus in
  // front of such fonts.
  EXPECT_NE(fonts.find("+DejaVuSerif"), std::string::npos) << fonts;
  const std::string text = pdfedit::testing::pdftotext(*saved);
  EXPECT_NE(text.find("Hello world"), std::string::npos) << text;
  EXPECT_NE(text.find("\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97"), std::string::npos) << text;
  // The first word sits at the box: its baseline 396 points up, 396 from the top.
  const std::string boxes = pdfedit::testing::read_with(*saved, {"pdftotext", "-bbox", "{}", "-"});
  const auto hello = boxes.find(">Hello<");
  ASSERT_NE(hello, std::string::npos) << boxes;
  // Cuts out the opening tag of the word by searching backwards from ">Hello<" to the nearest
  // "<word", so the four numbers read below belong to this word and not to an earlier one.
  const std::string line =
      boxes.substr(boxes.rfind("<word", hello), hello - boxes.rfind("<word", hello));
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "<word xMin=\"%f\" yMin=\"%f\" xMax=\"%f\" yMax=\"%f\"", &x0,
                        &y0, &x1, &y1),
            4)
      << line;
  EXPECT_NEAR(x0, 100, 2);
  EXPECT_NEAR(y1, 396, 4);

  auto reopened = pdf::state::load_document(*saved, std::nullopt, "again");
  ASSERT_TRUE(reopened) << reopened.error();
  const TextBox* back = nullptr;
  for (const pdfedit::Mark& m : reopened->marks)
    if (const auto* b = std::get_if<TextBox>(&m.kind)) back = b;
  ASSERT_TRUE(back);
  ASSERT_EQ(back->runs.size(), runs.size());
  // Families are compared here only by whether a run has one. The name is checked afterwards for
  // the serif run.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(back->runs[i].text, runs[i].text);
    EXPECT_EQ(back->runs[i].bold, runs[i].bold);
    EXPECT_EQ(back->runs[i].family.has_value(), runs[i].family.has_value());
  }
  ASSERT_TRUE(back->runs[3].family);
  EXPECT_EQ(pdfedit::textbox::font_display_name(*back->runs[3].family), "DejaVu Serif");
}

// ---------------------------------------------------------------------------------------------
// The format bar over a box

struct FormatBarTest : TextBoxTest {
  std::uint64_t id = 0;
  // Each call adds one more box at the same place and moves id to it, so a test that loops over
  // cases works on the newest box while the earlier ones remain. The two frames let the bar appear
  // before its widgets are looked up.
  void edit(TextBox kind) {
    pdf::state::set_tool(app, Tool::Select);
    id = add_box(std::move(kind));
    app.per_document.selected_mark = id;
    app.per_document.editing_mark = id;
    harness.run_frames(2);
  }
  // Returns whether the label was found, so that callers can stop with ASSERT_TRUE. The extra
  // frame lets the click take effect before the box is read.
  bool click(std::string_view label) {
    const bool found = harness.click_widget(label);
    harness.run_frames(1);
    return found;
  }
};

TEST_F(FormatBarTest, a_typed_size_is_stored_rounded) {
  edit(plain_box({run("Words")}));
  const ui::WidgetRecord* size = ui::find_widget("Size", ui::WidgetRole::text_field);
  ASSERT_TRUE(size);
  const ImVec2 at{size->rect.centre_x(), size->rect.centre_y()};
  harness.click_at(at);
  harness.click_at(at);  // a double click types into the number
  harness.type_text("12.6");
  harness.press_key(key_code(ImGuiKey_Enter));
  harness.run_frames(1);
  ASSERT_TRUE(box(id));
  // 12.6 is rounded to the nearest whole size, not cut to 12.
  EXPECT_EQ(box(id)->font_size, 13);
  // Typing into the size field put nothing into the box.
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "Words");
}

TEST_F(FormatBarTest, smaller_and_larger_stop_at_the_ends_of_the_range) {
  struct Case {
    float size;
    const char* button;
    float expected;
  };
  // 6 and 96 are the ends of the range, where a further step changes nothing. From 12.4 the larger
  // button goes to the whole number 13, not to 13.4.
  for (const Case& c : {Case{6, "Smaller", 6}, Case{96, "Larger", 96}, Case{12.4f, "Larger", 13}}) {
    edit(plain_box({run("Words")}, c.size));
    ASSERT_TRUE(click(c.button)) << c.button;
    EXPECT_EQ(box(id)->font_size, c.expected) << c.size << " " << c.button;
  }
}

TEST_F(FormatBarTest, the_turn_buttons_wrap_the_angle_and_end_the_edit) {
  struct Case {
    float rotation;
    const char* button;
    float expected;
  };
  // Turning left adds 90 degrees and turning right takes 90 away, kept from 0 up to but not
  // including 360: 270 + 90 becomes 0, and 0 - 90 becomes 270.
  for (const Case& c :
       {Case{270, "Rotate left", 0}, Case{0, "Rotate left", 90}, Case{0, "Rotate right", 270}}) {
    TextBox kind = plain_box({run("Words")});
    kind.rotation = c.rotation;
    edit(kind);
    ASSERT_TRUE(click(c.button));
    EXPECT_EQ(box(id)->rotation, c.expected) << c.rotation << " " << c.button;
    EXPECT_FALSE(app.per_document.editing_mark);
  }
}

TEST_F(FormatBarTest, bold_on_a_mixed_selection_makes_all_bold_then_none) {
  edit(plain_box({run("one "), run("two", true), run(" three")}));
  harness.press_key('A', {.ctrl = true});
  const ui::WidgetRecord* bold = ui::find_widget("Bold");
  ASSERT_TRUE(bold);
  // With both bold and plain words selected the button shows as off, so the first click adds bold
  // everywhere. The three runs then have one style and merge into one, and the second click clears
  // it from all of them.
  EXPECT_FALSE(bold->selected);
  ASSERT_TRUE(click("Bold"));
  EXPECT_EQ(box(id)->runs, std::vector<TextRun>{run("one two three", true)});
  ASSERT_TRUE(click("Bold"));
  EXPECT_EQ(box(id)->runs, std::vector<TextRun>{run("one two three")});
}

TEST_F(FormatBarTest, a_swatch_sets_the_colour_exactly_and_delete_removes_the_box) {
  TextBox kind = plain_box({run("Words")});
  // This grey equals none of the swatches, so no swatch may show as chosen. A bar that picked the
  // nearest colour would fail in the loop below.
  kind.color = {0.5f, 0.5f, 0.5f};
  edit(kind);
  for (const auto& c : pdf::ribbon::TEXT_COLOURS)
    EXPECT_FALSE(ui::find_widget(c.name)->selected) << c.name;
  ASSERT_TRUE(click("Red"));
  EXPECT_EQ(box(id)->color, (pdfedit::Color{0.86f, 0.15f, 0.15f}));
  // Counted after the colour change, which leaves the deletion alone to account for the one step
  // added.
  const std::size_t steps = app.document->undo.size();
  ASSERT_TRUE(click("Delete"));
  EXPECT_FALSE(mark(id));
  EXPECT_FALSE(app.per_document.editing_mark);
  EXPECT_EQ(app.document->undo.size(), steps + 1);
}

TEST_F(FormatBarTest, the_font_menu_keeps_typing_in_its_search_and_a_row_sets_the_font) {
  edit(plain_box({run("Words")}));
  ASSERT_TRUE(click("Helvetica"));
  ASSERT_TRUE(ui::find_widget("Search fonts"));
  harness.type_text("  COUR ");
  harness.run_frames(1);
  // The search keeps the text exactly as typed, spaces and capitals included, while the matching
  // ignores both: the Courier row is listed and the Times row is not.
  EXPECT_EQ(app.per_document.font_search[id], "  COUR ");
  EXPECT_EQ(pdfedit::textbox::joined_text(box(id)->runs), "Words");
  EXPECT_TRUE(ui::find_widget("Courier", ui::WidgetRole::option));
  EXPECT_FALSE(ui::find_widget("Times", ui::WidgetRole::option));
  ASSERT_TRUE(click("Courier"));
  EXPECT_EQ(box(id)->family, pdfedit::FontChoice{pdfedit::Courier{}});
  // Choosing a row also empties the search and closes the menu, so the next opening starts with
  // the full list.
  EXPECT_TRUE(app.per_document.font_search[id].empty());
  EXPECT_FALSE(ui::find_widget("Search fonts"));
}

}  // namespace
