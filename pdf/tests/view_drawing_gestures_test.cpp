/*
 * Exercises the mouse gestures that make and change marks on a page: tool drags, polygon corners,
 * joined and grouped highlights, white background removal, comments, links and tick boxes. The
 * tests on a document load a small PDF built in memory into an App, call the pdf::view functions
 * on it, then read the marks, the undo list, the selection and the dialogs back from that App.
 * Marks planted by the tests themselves skip the undo list, so the undo count afterwards measures
 * the gesture alone. The last test sends real clicks through a frame harness, so it also covers
 * hit testing and the button under a selection.
 */
#include <gtest/gtest.h>
#include <zlib.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <cmath>
#include <iterator>
#include <regex>
#include <sstream>

#include "pdf/state/app.hpp"
#include "pdf/state/document_operations.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/drawing_gestures.hpp"
#include "pdf/view/highlight_groups.hpp"
#include "pdf/view/link_tick_gestures.hpp"
#include "pdfedit/save/pictures.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::state::App;
using pdf::state::PageDrag;
using pdf::state::Tool;
using pdfedit::Mark;
using pdfedit::Point;

// Uses EXPECT rather than ASSERT because ASSERT returns without a value, which a function
// returning App cannot do. When loading fails the App comes back with no document, so a caller
// that goes on to read app.document needs the load to have worked.
App app_with(const std::vector<pdfedit::testing::TestPage>& pages) {
  App app;
  auto loaded = pdf::state::load_document(pdfedit::testing::build_pdf(pages), std::nullopt, "test");
  EXPECT_TRUE(loaded) << loaded.error();
  if (loaded) app.document.emplace(std::move(loaded).value());
  return app;
}

App blank_app() { return app_with({pdfedit::testing::TestPage{}}); }

// Marks name their page by this key, not by its index. The document must be loaded and have at
// least one page.
std::uint64_t first_key(const App& app) { return app.document->pages[0].page_key; }

// Drives one drag of the current tool from press to release, as the page row does.
void drag_with(App& app, Point press, std::vector<Point> steps) {
  // The points start with the press itself, so a drag with no movement still holds one point.
  PageDrag drag;
  drag.points = {press};
  drag.page = first_key(app);
  drag.press = press;
  drag.current = press;
  // The drag has to sit in per_document before the first step, because follow_tool_drag is handed
  // just the app and the new pointer position.
  app.per_document.drag = drag;
  for (Point p : steps) pdf::view::follow_tool_drag(app, p);
  // Takes the finished drag out of the app before committing it, so the app no longer holds a drag
  // in progress when finish_tool_drag runs. The dereference relies on the drag still being there
  // after the last step.
  const PageDrag done = *std::exchange(app.per_document.drag, std::nullopt);
  pdf::view::finish_tool_drag(app, done);
}

// Picks out the marks holding kind K, in document order. The pointers go into the document's own
// vector, so adding or removing a mark makes them invalid; call this again after another gesture.
template <typename K>
std::vector<const Mark*> marks_of(const App& app) {
  std::vector<const Mark*> out;
  for (const Mark& m : app.document->marks)
    if (std::holds_alternative<K>(m.kind)) out.push_back(&m);
  return out;
}

// Plants a mark directly, without an undo step. Raising last_mark_id first keeps the new id
// different from those handed out before, and from the ones the app will hand out later if it
// counts on from the same field.
std::uint64_t add(App& app, float x, float y, pdfedit::MarkKind kind) {
  const std::uint64_t id = ++app.document->last_mark_id;
  app.document->marks.push_back(Mark{id, first_key(app), x, y, std::move(kind)});
  return id;
}

// ---------------------------------------------------------------------------------------------
// The marks of a drag

TEST(DragPreview, each_tool_makes_its_mark_from_press_to_pointer) {
  // One drag per tool. The kind is checked by its position in the MarkKind variant, so reordering
  // that variant means changing these numbers.
  struct Case {
    Tool tool;
    Point press, current;
    std::size_t kind_index;  // in MarkKind
    Point at;
  };
  // Box-like marks are placed at the lower left corner of the drag whichever way it went: a
  // highlight from (100, 200) to (60, 180) sits at (60, 180), and a redaction to (40, 250) takes x
  // from the pointer and y from the press, giving (40, 200). The arrow instead stays at its press
  // point, since its direction is kept in the offsets. Strike-out and underline share kind 4.
  const Case cases[] = {
      {Tool::Highlight, {100, 200}, {60, 180}, 3, {60, 180}},
      {Tool::Strikethrough, {100, 200}, {160, 210}, 4, {100, 200}},
      {Tool::Underline, {100, 200}, {160, 190}, 4, {100, 190}},
      {Tool::Redact, {100, 200}, {40, 250}, 10, {40, 200}},
      {Tool::Link, {100, 200}, {101.5f, 230}, 11, {100, 200}},
      {Tool::Shapes, {100, 200}, {40, 200}, 7, {100, 200}},
      {Tool::Draw, {100, 200}, {90, 220}, 5, {90, 200}},
  };
  for (const Case& c : cases) {
    // There is no document here: the preview needs nothing but the tool settings and the drag, and
    // page key 7 is simply carried over into the mark.
    App app;
    app.editing.tool = c.tool;
    app.editing.shape_kind = pdfedit::ShapeKind::Arrow;
    PageDrag drag;
    drag.page = 7;
    drag.press = c.press;
    drag.current = c.current;
    drag.points = {c.press, c.current};
    const auto marks = pdf::view::drag_preview_marks(app, drag);
    ASSERT_EQ(marks.size(), 1u) << static_cast<int>(c.tool);
    EXPECT_EQ(marks[0].kind.index(), c.kind_index) << static_cast<int>(c.tool);
    EXPECT_EQ((Point{marks[0].x, marks[0].y}), c.at) << static_cast<int>(c.tool);
    EXPECT_EQ(marks[0].page, 7u);
    // A previewed mark has id 0; a real id is given when the drag is committed.
    EXPECT_EQ(marks[0].id, 0u);
  }
}

TEST(DragPreview, an_arrow_drawn_leftwards_points_back_and_underlines_are_blue_and_under) {
  App app;
  app.editing.tool = Tool::Shapes;
  app.editing.shape_kind = pdfedit::ShapeKind::Arrow;
  // The arrow keeps signed offsets from the press: 40 - 100 = -60 across and 210 - 200 = 10 up.
  // Taking absolute values or sorting the corners would turn it round.
  PageDrag drag{.points = {{100, 200}}, .press = {100, 200}, .current = {40, 210}};
  const auto arrow = std::get<pdfedit::Shape>(pdf::view::drag_preview_marks(app, drag)[0].kind);
  EXPECT_FLOAT_EQ(arrow.dx, -60);
  EXPECT_FLOAT_EQ(arrow.dy, 10);
  // The same drag is read again under another tool, which shows that the preview follows the tool
  // set at the time of the call.
  app.editing.tool = Tool::Underline;
  const auto under =
      std::get<pdfedit::Strikethrough>(pdf::view::drag_preview_marks(app, drag)[0].kind);
  EXPECT_TRUE(under.under);
  EXPECT_EQ(under.color, (pdfedit::Color{0.15f, 0.39f, 0.92f}));
  // A drag that selects text makes no mark, so its preview is an empty list and must not be
  // indexed.
  app.editing.tool = Tool::Select;
  drag.select_text = true;
  EXPECT_TRUE(pdf::view::drag_preview_marks(app, drag).empty());
  app.editing.tool = Tool::Shapes;
  app.editing.polygon_mode = true;
  drag.select_text = false;
  EXPECT_TRUE(pdf::view::drag_preview_marks(app, drag).empty()) << "polygons take clicks only";
}

TEST(DragCommit, what_is_committed_is_what_the_preview_showed) {
  App app = blank_app();
  app.editing.tool = Tool::Draw;
  // The lowest corner of these points is (100, 190), its x from the press and its y from the
  // second point. The mark stands there and the press is stored relative to it as (0, 10).
  PageDrag drag{.points = {{100, 200}, {110, 190}, {130, 230}},
                .page = first_key(app),
                .press = {100, 200},
                .current = {130, 230}};
  auto shown = pdf::view::drag_preview_marks(app, drag);
  pdf::view::finish_tool_drag(app, drag);
  ASSERT_EQ(app.document->marks.size(), 1u);
  ASSERT_GE(shown.size(), 1u);
  // The id is the one field expected to differ, 0 in the preview against a fresh one in the
  // document. Copying it over lets the whole marks be compared, so any other difference between
  // preview and commit fails the test.
  shown[0].id = app.document->marks[0].id;
  EXPECT_EQ(app.document->marks[0], shown[0]);
  const auto& ink = std::get<pdfedit::Ink>(shown[0].kind);
  ASSERT_GE(ink.strokes.size(), 1u);
  ASSERT_GE(ink.strokes[0].size(), 1u);
  EXPECT_EQ(ink.strokes[0][0], (Point{0, 10})) << "points are kept from the lowest corner";
}

// The undo count is compared with the number of marks made, so a drag that comes to nothing must
// not leave an empty undo step behind.
TEST(DragCommit, small_drags_make_nothing_and_take_no_undo_step) {
  struct Case {
    Tool tool;
    Point to;
    std::size_t made;
  };
  // Being small in one direction is not enough to be dropped. The redaction is 1.5 by 1.5 and
  // makes nothing, while the line is 40 wide and 0 high, and the highlight 0 wide and 30 high, and
  // both are kept.
  const Case cases[] = {
      {Tool::Draw, {100, 200}, 0},  // a click: only the stroke's width across
      {Tool::Redact, {101.5f, 201.5f}, 0},
      {Tool::Shapes, {140, 200}, 1},     // a flat line is wide enough
      {Tool::Highlight, {100, 230}, 1},  // no words: the box
  };
  for (const Case& c : cases) {
    App app = blank_app();
    app.editing.tool = c.tool;
    app.editing.shape_kind = pdfedit::ShapeKind::Line;
    drag_with(app, {100, 200}, {c.to});
    EXPECT_EQ(app.document->marks.size(), c.made) << static_cast<int>(c.tool);
    EXPECT_EQ(app.document->undo.size(), c.made) << static_cast<int>(c.tool);
  }
}

// A link needs a target before it can be added, so the finished drag puts its mark in the link
// editor's state and leaves the document and its undo list alone. A box 1.5 wide but 30 high is
// large enough, as one long side will do.
TEST(DragCommit, a_link_box_opens_the_window_and_adds_no_mark) {
  App app = blank_app();
  app.editing.tool = Tool::Link;
  drag_with(app, {100, 200}, {{101, 201}});
  EXPECT_FALSE(app.dialogs.link_editor) << "1 x 1 is too small";
  drag_with(app, {100, 200}, {{101.5f, 230}});
  ASSERT_TRUE(app.dialogs.link_editor);
  // False marks a new link; opening an existing one sets it to true. A new link starts as a web
  // address with page 1 filled in.
  EXPECT_FALSE(app.dialogs.link_editor->editing);
  EXPECT_TRUE(app.dialogs.link_editor->web);
  EXPECT_EQ(app.dialogs.link_editor->page, "1");
  EXPECT_FLOAT_EQ(std::get<pdfedit::Link>(app.dialogs.link_editor->mark.kind).height, 30);
  EXPECT_TRUE(app.document->marks.empty());
  EXPECT_TRUE(app.document->undo.empty());
}

// Two lines of words; the spans give where each glyph stands.
struct WordsPage : ::testing::Test {
  // Each test gets a fresh fixture and so a freshly loaded document. Spans are counted per
  // character with spaces included: in the first line "beta" starts at 6, "gamma" covers 11 to 15
  // and the last letter of "epsilon" is 29.
  App app = app_with({pdfedit::testing::TestPage{
      612, 792, 0, "alpha beta gamma delta epsilon\nzeta eta theta iota", {}}});
  const std::vector<pdfedit::text::TextLine>& lines() {
    return pdf::state::page_text(*app.document, 0);
  }
  // Half the advance across and a third of the height up puts the point well inside the glyph, so
  // a small rounding difference cannot move it to another line. Both indexes must exist, as
  // neither is checked.
  Point middle_of(std::size_t line, std::size_t span) {
    const auto& s = lines()[line][span];
    return {s.x + s.advance / 2, s.y + s.height / 3};
  }
};

TEST_F(WordsPage, a_highlight_over_two_lines_is_two_pieces_in_one_undo_step) {
  ASSERT_EQ(lines().size(), 2u);
  app.editing.tool = Tool::Highlight;
  // Runs from the "b" of "beta" on the first line to the last letter of "zeta" on the second. One
  // highlight is made per line, yet a single undo takes both back.
  drag_with(app, middle_of(0, 6), {middle_of(1, 3)});
  EXPECT_EQ(marks_of<pdfedit::Highlight>(app).size(), 2u);
  EXPECT_EQ(app.document->undo.size(), 1u);
}

TEST_F(WordsPage, the_next_words_of_a_line_join_its_highlight_but_strike_outs_never_join) {
  ASSERT_EQ(lines().size(), 2u);
  app.editing.tool = Tool::Highlight;
  // The first drag ends within "gamma" and the next one starts at its first letter, so the two
  // stretches overlap and end up as one mark.
  drag_with(app, middle_of(0, 0), {middle_of(0, 15)});  // "alpha beta gamma"
  // Words stand a space (3.3 units at 12 points) apart, more than the 2 that join; a drag
  // that takes up from the last word highlighted joins it.
  drag_with(app, middle_of(0, 11), {middle_of(0, 29)});  // "gamma delta epsilon"
  const auto pieces = marks_of<pdfedit::Highlight>(app);
  ASSERT_EQ(pieces.size(), 1u);
  const auto& first = lines()[0].front();
  const auto& last = lines()[0].back();
  // The joined piece must start where the first drag did, which shows the older highlight was
  // absorbed and not replaced by the newer, shorter one.
  EXPECT_NEAR(pieces[0]->x, first.x, 0.5);
  EXPECT_NEAR(pieces[0]->x + std::get<pdfedit::Highlight>(pieces[0]->kind).width, last.x, 0.5)
      << "up to the glyph the pointer stopped in the middle of";
  app.editing.tool = Tool::Strikethrough;
  // The second strike-out takes up at the glyph after the one where the first stopped, on the same
  // line, and the two stay separate marks.
  drag_with(app, middle_of(1, 0), {middle_of(1, 7)});
  drag_with(app, middle_of(1, 8), {middle_of(1, 13)});
  EXPECT_EQ(marks_of<pdfedit::Strikethrough>(app).size(), 2u);
}

TEST(JoinHighlight, joins_what_touches_on_its_line_and_what_that_then_touches) {
  const auto piece = [](std::uint64_t id, float x, float y, float w) {
    return Mark{id, 1, x, y, pdfedit::Highlight{w, 12, {1, 1, 0}, 0.4f}};
  };
  // 3 touches only once 2 has grown the box; 4 is a line below; 5 is 3 units off.
  const std::vector<Mark> marks{piece(2, 52, 100, 20), piece(3, 74, 100, 10), piece(4, 10, 88, 100),
                                piece(5, 0, 100, 7), piece(6, 20, 101, 10)};
  // The new box spans x 10 to 50. Piece 2 starts at 52, a gap of 2, and stretches it to 72; piece
  // 3 starts at 74 and now stretches it to 84. Joining must therefore go on until nothing more
  // touches, because a single check against the original box would miss piece 3.
  const auto joined = pdf::view::join_new_highlight(piece(0, 10, 100, 40), marks);
  EXPECT_EQ(joined.joined, (std::vector<std::uint64_t>{2, 3, 6}));
  // The width is 84 - 10 = 74. Piece 6 lies one unit higher, from 101 to 113, so the joined box
  // grows from 12 to 13 high. The ids above come in the order of the list passed in.
  EXPECT_EQ(joined.box, (pdfedit::Rect{10, 100, 74, 13}));
}

// ---------------------------------------------------------------------------------------------
// Polygon

TEST(Polygon, corners_close_finish_or_drop_as_clicked) {
  using Step = pdf::view::PolygonInput;
  // The flags that vary are the second for a click, the third for a double click, the fourth for
  // Enter and the fifth for Escape. The point matters for clicks; the two key steps leave it at
  // its default.
  auto click = [](Point p, bool twice = false) { return Step{true, true, twice, false, false, p}; };
  const Step enter{true, false, false, true, false, {}};
  const Step escape{true, false, false, false, true, {}};
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::size_t ink_points;  // 0: no ink
    bool still_drafting;
  };
  // A finished polygon repeats its first corner at the end, so three corners give 4 ink points and
  // five give 6. The click at (5, 5) is about 7.1 units from the first corner, near enough to
  // close the shape without adding a corner. A double click finishes without adding one either,
  // and with just two corners there is no area, so the draft is dropped.
  const std::vector<Case> cases{
      {"click near the first corner",
       {click({0, 0}), click({100, 0}), click({100, 100}), click({5, 5})},
       4,
       false},
      {"double click on the second corner",
       {click({0, 0}), click({100, 0}), click({100, 0}, true)},
       0,
       false},
      {"double click on the third corner",
       {click({0, 0}), click({100, 0}), click({100, 100}), click({100, 100}, true)},
       4,
       false},
      {"enter with five corners",
       {click({0, 0}), click({100, 0}), click({100, 100}), click({50, 150}), click({0, 100}),
        enter},
       6,
       false},
      {"two clicks on one spot", {click({0, 0}), click({100, 0}), click({103, 0})}, 0, true},
      {"escape", {click({0, 0}), click({100, 0}), click({100, 100}), escape}, 0, false},
  };
  for (const Case& c : cases) {
    App app = blank_app();
    app.editing.tool = Tool::Shapes;
    app.editing.polygon_mode = true;
    // The draft is kept in per_document between calls, so the steps of a case must go to the same
    // App in order.
    for (const Step& s : c.steps) pdf::view::polygon_step(app, first_key(app), 1.0f, s);
    const auto inks = marks_of<pdfedit::Ink>(app);
    if (c.ink_points == 0) {
      EXPECT_TRUE(inks.empty()) << c.what;
      EXPECT_TRUE(app.document->undo.empty()) << c.what;
    } else {
      ASSERT_EQ(inks.size(), 1u) << c.what;
      const auto& stroke = std::get<pdfedit::Ink>(inks[0]->kind).strokes.at(0);
      EXPECT_EQ(stroke.size(), c.ink_points) << c.what;
      // Equal ends show that the outline is closed.
      EXPECT_EQ(stroke.front(), stroke.back()) << c.what;
      EXPECT_EQ(app.per_document.selected_mark, inks[0]->id) << c.what;
      EXPECT_EQ(app.document->undo.size(), 1u) << c.what;
    }
    // Finishing and dropping both clear the draft; only the case with an ignored third click
    // leaves it open.
    EXPECT_EQ(app.per_document.polygon_corners.has_value(), c.still_drafting) << c.what;
  }
  // Repeats the ignored click to look at the draft itself: (103, 0) is 3 units from (100, 0), so
  // two corners remain. The draft is then still open, which the tool change needs in order to have
  // something to drop.
  App app = blank_app();
  pdf::view::polygon_step(app, first_key(app), 1, click({0, 0}));
  pdf::view::polygon_step(app, first_key(app), 1, click({100, 0}));
  pdf::view::polygon_step(app, first_key(app), 1, click({103, 0}));
  EXPECT_EQ(app.per_document.polygon_corners->points.size(), 2u)
      << "a click within 8 units adds nothing";
  pdf::state::set_tool(app, Tool::Shapes);
  EXPECT_FALSE(app.per_document.polygon_corners) << "a change of tool drops it";
}

// ---------------------------------------------------------------------------------------------
// Highlight groups

TEST(HighlightGroups, pieces_join_on_their_line_or_the_next) {
  // Pieces lie on page 1 and are 12 high unless told otherwise, so lines whose y differs by 14
  // have a gap of 2 between them.
  const auto piece = [](std::uint64_t id, float x, float y, float w, float h = 12) {
    return Mark{id, 1, x, y, pdfedit::Highlight{w, h, {1, 1, 0}, 0.4f}};
  };
  struct Case {
    const char* what;
    std::vector<Mark> marks;
    std::uint64_t selected;
    std::vector<std::uint64_t> group;
  };
  // The selected id comes first in the group and the rest follow, which is why selecting 2 gives
  // 2, 1, 3. On one line a gap of 2 joins and 3 does not. Pieces on neighbouring lines must also
  // overlap across: one ending at x 50 and the next starting at 50 stay apart. A selected mark
  // that is not a highlight has no group at all, not even itself.
  const std::vector<Case> cases{
      {"three lines 2 apart, the middle one first",
       {piece(1, 10, 128, 200), piece(2, 10, 114, 200), piece(3, 10, 100, 120)},
       2,
       {2, 1, 3}},
      {"a 2-unit gap on one line", {piece(1, 10, 100, 40), piece(2, 52, 100, 40)}, 1, {1, 2}},
      {"a 3-unit gap on one line", {piece(1, 10, 100, 40), piece(2, 53, 100, 40)}, 1, {1}},
      {"the next line starting where this one ends",
       {piece(1, 10, 114, 40), piece(2, 50, 100, 40)},
       1,
       {1}},
      {"overlapping up and down but 5 apart across",
       {piece(1, 10, 100, 40), piece(2, 55, 104, 40)},
       1,
       {1}},
      {"another page's highlight",
       {piece(1, 10, 100, 40), Mark{2, 9, 50, 100, pdfedit::Highlight{40, 12, {}, 0.4f}}},
       1,
       {1}},
      {"a strike-out selected",
       {Mark{1, 1, 10, 100, pdfedit::Strikethrough{40, 12, {}, false}}},
       1,
       {}},
  };
  for (const Case& c : cases) {
    std::vector<const Mark*> list;
    // Pointers to the marks of the case are enough, since the table outlives the call.
    for (const Mark& m : c.marks) list.push_back(&m);
    EXPECT_EQ(pdf::view::connected_highlight_ids(1, c.selected, list), c.group) << c.what;
  }
  // With nothing selected the group is empty.
  EXPECT_TRUE(pdf::view::connected_highlight_ids(1, std::nullopt, {}).empty());
}

// ---------------------------------------------------------------------------------------------
// White background

pdfedit::RgbaImage stamp_on_paper() {
  // White paper with a dark ink bar across the middle row.
  pdfedit::RgbaImage image{8, 8, std::vector<std::uint8_t>(8 * 8 * 4, 255)};
  // Darkens the three colour channels of row 3 and leaves alpha at 255. A pixel starts at (row * 8
  // + column) * 4, the same sum the checks below use.
  for (int x = 0; x < 8; ++x)
    for (int c = 0; c < 3; ++c) image.pixels[(3 * 8 + x) * 4 + c] = 30;
  return image;
}

// The stated size is 8 by 8 whatever the bytes hold, and the flag tells whether they are JPEG or
// PNG.
pdfedit::ImageData picture_of(base::Bytes bytes, bool jpeg) {
  return {base::share(std::move(bytes)), jpeg, 8, 8};
}

TEST(WhiteBackground, the_paper_clears_and_the_ink_stays) {
  const auto png = pdfedit::save::encode_png(stamp_on_paper());
  ASSERT_TRUE(png);
  // Goes through encoded bytes on both sides, so the test also shows that the cleared alpha
  // survives being written as a picture and read back.
  const auto cleared = pdf::view::without_white_background(picture_of(*png, false));
  ASSERT_TRUE(cleared);
  const auto decoded = pdfedit::save::decode_picture(*cleared->bytes);
  ASSERT_TRUE(decoded);
  ASSERT_GE(decoded->pixels.size(), 4u);
  // Index 3 is the alpha of the first pixel, which is paper; the next check reads the alpha of
  // column 2 in the ink row.
  EXPECT_EQ(decoded->pixels[3], 0) << "paper";
  EXPECT_EQ(decoded->pixels[(3 * 8 + 2) * 4 + 3], 255) << "ink";
}

TEST(WhiteBackground, a_light_grey_stays_opaque_above_72_below_the_paper) {
  pdfedit::RgbaImage image = stamp_on_paper();
  // The grey is 255 - 48 = 207 and comes out with alpha 128, about half. Clearing is thus a
  // gradual fade and not a hard cut, which keeps the soft edges of ink from turning jagged.
  for (int c = 0; c < 3; ++c) image.pixels[(5 * 8 + 1) * 4 + c] = 255 - 48;  // halfway
  ASSERT_TRUE(pdf::view::clear_white_paper(image));
  EXPECT_EQ(image.pixels[(5 * 8 + 1) * 4 + 3], 128);
}

// A PNG signature and a header of this size, with nothing after it.
base::Bytes png_header(std::uint32_t width, std::uint32_t height) {
  // The eight signature bytes are followed by the length of the header data, 13, as a big-endian
  // number. That length leaves out the chunk's type and its checksum.
  base::Bytes bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13};
  base::Bytes chunk{'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) chunk.push_back((v >> shift) & 0xFF);
  // These are bit depth 8, colour type 6 (RGBA), then the compression, filter and interlace
  // methods. With two 4-byte sizes they make up the 13 bytes.
  chunk.insert(chunk.end(), {8, 6, 0, 0, 0});
  // A PNG checksum covers the chunk's type and data but not its length, so the chunk is built
  // apart and appended afterwards. A wrong checksum could get the header refused for that reason
  // and not for its size.
  const uLong crc = crc32(0, chunk.data(), static_cast<uInt>(chunk.size()));
  bytes.insert(bytes.end(), chunk.begin(), chunk.end());
  for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back((crc >> shift) & 0xFF);
  return bytes;
}

TEST(WhiteBackground, every_refusal_shows_the_one_notice_and_changes_nothing) {
  pdfedit::RgbaImage noise{16, 16, {}};
  // Red stays below 190 in each pixel, so none of them is near white although blue is 240
  // throughout.
  for (int i = 0; i < 16 * 16; ++i)
    noise.pixels.insert(noise.pixels.end(), {static_cast<std::uint8_t>(i * 37 % 190),
                                             static_cast<std::uint8_t>(i * 11 % 256), 240, 255});
  pdfedit::RgbaImage clear_around = stamp_on_paper();
  // Walks the alpha bytes and clears those whose blue, one byte before, is 255. That is the paper;
  // the bar has blue 30 and stays opaque, so no white is left to remove.
  for (std::size_t i = 3; i < clear_around.pixels.size(); i += 4)
    if (clear_around.pixels[i - 1] == 255) clear_around.pixels[i] = 0;
  // The large picture would take 40000 * 40000 * 4 bytes, 6.4 billion, once unpacked, while its
  // file is a few dozen bytes long.
  const std::pair<const char*, base::Bytes> cases[] = {
      {"noise under 200", *pdfedit::save::encode_png(noise)},
      {"already clear around the ink", *pdfedit::save::encode_png(clear_around)},
      {"40000 x 40000 pixels", png_header(40000, 40000)},
      {"not a picture", base::Bytes{1, 2, 3}},
  };
  for (const auto& [what, bytes] : cases) {
    App app = blank_app();
    const std::uint64_t id = add(app, 100, 100, pdfedit::Image{80, 80, picture_of(bytes, false)});
    ASSERT_GE(app.document->marks.size(), 1u);
    // A full copy, so the comparison afterwards covers the picture and its place and size as well
    // as its id.
    const Mark before = app.document->marks[0];
    pdf::view::remove_white_background(app, id);
    EXPECT_EQ(app.frame.notice, "This image has no white background to remove.") << what;
    EXPECT_EQ(app.document->marks[0], before) << what;
    EXPECT_TRUE(app.document->undo.empty()) << what;
  }
}

TEST(WhiteBackground, a_jpeg_becomes_a_png_in_one_undo_step_and_keeps_its_size_on_the_page) {
  App app = blank_app();
  const std::uint64_t id =
      add(app, 100, 100,
          pdfedit::Image{80, 40, picture_of(pdfedit::testing::make_jpeg(8, 8, 3), true)});
  // Puts a texture under the mark's id beforehand. The picture changes while the id stays, so a
  // texture kept under that id would go on showing the old background.
  app.render.image_textures[id] = pdf::render::PageTexture{1, 0, nullptr};
  pdf::view::remove_white_background(app, id);
  EXPECT_FALSE(app.frame.notice);
  ASSERT_GE(app.document->marks.size(), 1u);
  const auto& picture = std::get<pdfedit::Image>(app.document->marks[0].kind);
  EXPECT_FALSE(picture.image.jpeg);
  const base::ByteBuffer& bytes = *picture.image.bytes;
  // A PNG file has "PNG" from its second byte on, so this checks the bytes themselves and not just
  // the jpeg flag.
  EXPECT_EQ(bytes[1], 'P');
  EXPECT_FLOAT_EQ(picture.width, 80);
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_FALSE(app.render.image_textures.contains(id)) << "the texture is made again";
}

// ---------------------------------------------------------------------------------------------
// Comments, links and tick boxes

TEST(CommentClick, a_comment_is_dated_now_authored_by_the_trimmed_name_and_opened) {
  // Spaces and tabs at the ends are cut off. A name with nothing left gives no author at all, not
  // an empty one.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"  Ann Smith \t", "Ann Smith"}, {"   ", std::nullopt}, {"", std::nullopt}};
  for (const auto& [name, author] : cases) {
    App app = blank_app();
    app.settings.name = name;
    pdf::view::comment_click(app, first_key(app), {100, 200}, std::time(nullptr));
    ASSERT_EQ(app.document->marks.size(), 1u);
    const Mark& made = app.document->marks[0];
    const auto& comment = std::get<pdfedit::Comment>(made.kind);
    EXPECT_EQ(comment.author, author) << name;
    ASSERT_TRUE(comment.at);
    // A PDF date: "D:", fourteen digits from year to second, then Z or an offset such as +02'00'.
    // The pattern accepts either ending, so the test does not depend on the time zone of the
    // machine.
    EXPECT_TRUE(std::regex_match(*comment.at, std::regex("^D:\\d{14}(Z|[+-]\\d{2}'\\d{2}')$")))
        << *comment.at;
    // The comment is placed 10 units left of and below the click at (100, 200). It is also both
    // selected and open for editing, under the same id.
    EXPECT_EQ((Point{made.x, made.y}), (Point{90, 190}));
    EXPECT_EQ(app.per_document.editing_mark, made.id);
    EXPECT_EQ(app.per_document.selected_mark, made.id);
    EXPECT_EQ(app.document->undo.size(), 1u);
  }
}

TEST(LinkEditor, a_double_click_opens_the_link_with_its_target_page_number) {
  App app = app_with(pdfedit::testing::numbered_pages(3));
  ASSERT_GE(app.document->pages.size(), 3u);
  // A link stores the page's key, while the editor shows a page number counted from 1, so the
  // third page's key must read as "3".
  const std::uint64_t third = app.document->pages[2].page_key;
  struct Case {
    std::optional<std::uint64_t> to;
    std::optional<std::string> url;
    std::string page;
    bool web;
  };
  // Key 999 belongs to no page and falls back to "1", as does a web link, which has no target
  // page.
  const Case cases[] = {{third, std::nullopt, "3", false},
                        {999, std::nullopt, "1", false},
                        {std::nullopt, "https://example.org", "1", true}};
  for (const Case& c : cases) {
    // The link is not added to the document: the editor is filled from the mark it is given and
    // keeps a copy equal to it.
    const Mark link{5, first_key(app), 10, 10, pdfedit::Link{50, 10, c.url, c.to, std::nullopt}};
    pdf::view::edit_link(app, link);
    ASSERT_TRUE(app.dialogs.link_editor);
    EXPECT_EQ(app.dialogs.link_editor->page, c.page);
    EXPECT_EQ(app.dialogs.link_editor->web, c.web);
    EXPECT_EQ(app.dialogs.link_editor->address, c.url.value_or(""));
    EXPECT_TRUE(app.dialogs.link_editor->editing);
    EXPECT_EQ(app.dialogs.link_editor->mark, link);
  }
}

TEST(TickBox, a_click_flips_the_box_on_top) {
  App app = blank_app();
  const std::uint64_t under = add(app, 100, 100, pdfedit::Checkbox{20, 20, false, {}});
  const std::uint64_t over = add(app, 110, 110, pdfedit::Checkbox{20, 20, false, {}});
  // The boxes cover 100 to 120 and 110 to 130 both ways, so (115, 115) lies in both. The one later
  // in the list is on top and is the one that flips; the click makes no new box.
  pdf::view::tick_box_click(app, first_key(app), {115, 115});
  ASSERT_GE(app.document->marks.size(), 2u);
  EXPECT_FALSE(std::get<pdfedit::Checkbox>(app.document->marks[0].kind).checked);
  EXPECT_TRUE(std::get<pdfedit::Checkbox>(app.document->marks[1].kind).checked);
  EXPECT_EQ(app.per_document.selected_mark, over);
  EXPECT_EQ(app.document->marks.size(), 2u);
  EXPECT_EQ(app.document->undo.size(), 1u);
  (void)under;
}

TEST(TickBox, without_a_printed_box_the_chosen_size_is_centred_on_the_click) {
  App app = blank_app();
  app.editing.tick_choice = 2;
  app.editing.default_box_size = 16;
  app.editing.box_size_chosen = true;
  // Half of 16 is taken off each coordinate: (200 - 8, 300 - 8) = (192, 292). The new box is
  // already ticked, so one click is enough to tick a spot on the page.
  pdf::view::tick_box_click(app, first_key(app), {200, 300});
  ASSERT_EQ(app.document->marks.size(), 1u);
  const Mark& made = app.document->marks[0];
  EXPECT_EQ((Point{made.x, made.y}), (Point{192, 292}));
  const auto& box = std::get<pdfedit::Checkbox>(made.kind);
  EXPECT_EQ(box, (pdfedit::Checkbox{16, 16, true, pdfedit::CheckStyle::BallotCheck}));
  EXPECT_EQ(app.per_document.selected_mark, made.id);
}

// A page printing one ballot box at (100, 500) in 20-point type: Helvetica's "A" read back, through
// the font's character map, as `box`.
App printed_box_app(const char* box) {
  auto pdf = pdfedit::testing::parse_test_pdf(pdfedit::testing::build_pdf({{}}));
  QPDFObjectHandle page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0).getObjectHandle();
  // The character map sends code 41 hex, the letter "A", to the character given in hex. Reading
  // the page's text therefore finds a ballot box, although the glyph drawn is a Helvetica "A".
  const std::string cmap = std::string(
                               "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                               "/CMapName /Box def 1 begincodespacerange <00> <FF> "
                               "endcodespacerange 1 beginbfchar <41> <") +
                           box +
                           "> endbfchar endcmap CMapName currentdict /CMap defineresource "
                           "pop end end";
  QPDFObjectHandle font = QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  font.replaceKey("/ToUnicode", pdf->newStream(cmap));
  // Starts from an empty font dictionary and adds to it through getKey, which works because qpdf
  // handles share the object they refer to.
  page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
  page.getKey("/Resources").getKey("/Font").replaceKey("/FB", pdf->makeIndirectObject(font));
  page.replaceKey("/Contents", pdf->newStream("BT /FB 20 Tf 100 500 Td (A) Tj ET"));
  App app;
  auto loaded =
      pdf::state::load_document(pdfedit::testing::write_test_pdf(*pdf), std::nullopt, "t");
  EXPECT_TRUE(loaded) << loaded.error();
  if (loaded) app.document.emplace(std::move(loaded).value());
  return app;
}

TEST(TickBox, a_click_on_a_printed_ballot_box_covers_its_square_with_the_opposite_state) {
  struct Case {
    const char* box;
    bool checked;
  };
  // 2610 is the empty ballot box and 2611 the ticked one. The click turns the state over, so the
  // empty box gets a checked mark and the ticked one an unchecked mark laid over it.
  for (const Case c : {Case{"2610", true}, Case{"2611", false}}) {
    App app = printed_box_app(c.box);
    ASSERT_TRUE(app.document);
    app.editing.tick_choice = 2;  // "Box with check"
    pdf::view::tick_box_click(app, first_key(app), {106, 506});
    ASSERT_EQ(app.document->marks.size(), 1u) << c.box;
    const Mark& made = app.document->marks[0];
    const auto& box = std::get<pdfedit::Checkbox>(made.kind);
    EXPECT_EQ(box.style, pdfedit::CheckStyle::BallotCheck) << c.box;
    EXPECT_EQ(box.checked, c.checked) << c.box;
    EXPECT_EQ(box.width, box.height) << c.box;
    // Over the glyph, not centred on the click at the default size.
    EXPECT_NEAR(made.x, 100, 2) << c.box;
    EXPECT_GT(box.width, 10) << c.box;
    EXPECT_LT(made.y, 506) << c.box;
    EXPECT_GT(made.y + box.height, 506) << c.box;
  }
}

// A 14-point ballot box from a Type 3 font at (100, 500), its square drawn from 0.2 em below the
// baseline as box characters are, with print just beside it on the left and just above it.
App type3_box_app() {
  auto pdf = pdfedit::testing::parse_test_pdf(pdfedit::testing::build_pdf({{}}));
  QPDFObjectHandle page = QPDFPageDocumentHelper(*pdf).getAllPages().at(0).getObjectHandle();
  // The font matrix scales by 0.001, so 1000 glyph units are one em, 14 points at the size used
  // below. The glyph box from -200 to 800 then runs from 497.2 to 511.2 on the page.
  QPDFObjectHandle font = pdf->makeIndirectObject(QPDFObjectHandle::parse(
      "<< /Type /Font /Subtype /Type3 /FontBBox [0 -200 1000 800] /FontMatrix [0.001 0 0 0.001 0 "
      "0] /Encoding << /Type /Encoding /Differences [65 /box] >> /FirstChar 65 /LastChar 65 "
      "/Widths [1000] /Resources << >> >>"));
  QPDFObjectHandle procs = QPDFObjectHandle::newDictionary();
  // The outline is 60 thick and centred on its path, so the rectangle from 30 to 970 has its outer
  // edge at exactly 0 and 1000, and from -200 to 800 up and down. This fills the declared glyph
  // box to its edge.
  procs.replaceKey("/box", pdf->newStream("1000 0 0 -200 1000 800 d1 60 w 30 -170 940 940 re S"));
  font.replaceKey("/CharProcs", procs);
  font.replaceKey("/ToUnicode",
                  pdf->newStream("/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                 "/CMapName /Box def 1 begincodespacerange <00> <FF> "
                                 "endcodespacerange 1 beginbfchar <41> <2610> endbfchar endcmap "
                                 "CMapName currentdict /CMap defineresource pop end end"));
  page.replaceKey("/Resources", QPDFObjectHandle::parse("<< /Font << >> >>"));
  page.getKey("/Resources").getKey("/Font").replaceKey("/T3", font);
  // The left bar ends at x 99, one point short of the box, and the upper bar starts at 511.6, 0.4
  // above it. A cover drawn even slightly too large would eat into one of them.
  page.replaceKey("/Contents",
                  pdf->newStream("BT /T3 14 Tf 100 500 Td (A) Tj ET\n"
                                 "94 500 5 8 re f\n"        // to the left
                                 "104 511.6 6 4 re f\n"));  // above
  App app;
  auto loaded =
      pdf::state::load_document(pdfedit::testing::write_test_pdf(*pdf), std::nullopt, "t3");
  EXPECT_TRUE(loaded) << loaded.error();
  if (loaded) app.document.emplace(std::move(loaded).value());
  return app;
}

// The grey level (0 black) of the page point in a 72 dpi greyscale picture of page 1.
int grey_at(const base::Bytes& pdf, float x, float y) {
  // At 72 dots per inch one pixel is one point, so page coordinates serve as pixel positions
  // without scaling.
  std::istringstream in(
      pdfedit::testing::read_with(pdf, {"pdftoppm", "-q", "-r", "72", "-gray", "{}"}));
  std::string magic;
  int width = 0, height = 0, depth = 0;
  in >> magic >> width >> height >> depth;
  // Exactly one whitespace byte separates the header from the pixels. The pixels are raw, so
  // skipping whitespace with >> could swallow real data.
  in.get();
  const std::string pixels((std::istreambuf_iterator<char>(in)), {});
  // Picture rows count from the top and page y from the bottom, hence the flip: on a page 792
  // high, y 504 is row 287.
  const int col = static_cast<int>(x), row = height - 1 - static_cast<int>(y);
  if (magic != "P5" || col < 0 || row < 0 || col >= width || row >= height ||
      pixels.size() < static_cast<std::size_t>(width) * height)
    return -1;
  // Goes through unsigned char because plain char may be signed, which would make white, 255, read
  // as -1.
  return static_cast<unsigned char>(pixels[static_cast<std::size_t>(row) * width + col]);
}

TEST(TickBox, a_tick_on_a_type3_box_fills_the_box_and_leaves_the_print_beside_it) {
  App app = type3_box_app();
  ASSERT_TRUE(app.document);
  app.editing.tick_choice = 2;  // "Box with check"
  pdf::view::tick_box_click(app, first_key(app), {107, 504});
  ASSERT_EQ(app.document->marks.size(), 1u);
  const Mark& made = app.document->marks[0];
  const auto& box = std::get<pdfedit::Checkbox>(made.kind);
  // The tick must match the drawn square and not the baseline: its bottom is 500 - 0.2 * 14 =
  // 497.2 and its side is one em, 14.
  EXPECT_NEAR(made.x, 100, 0.01);
  EXPECT_NEAR(made.y, 497.2, 0.01);
  EXPECT_NEAR(box.width, 14, 0.01);
  EXPECT_NEAR(box.height, 14, 0.01);
  EXPECT_TRUE(box.checked);

  // Saves the edited document and checks the result as drawn by another program, since the mark's
  // numbers alone do not show what the cover hides.
  auto saved = pdf::state::edited_pdf_bytes(app);
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(pdfedit::testing::qpdf_check(saved->bytes).exit_code, 0);
  // Each of these points lies in a pixel wholly inside its bar, so softened edges cannot change
  // the reading. The last check takes a spot within the outline that the tick does not cross.
  EXPECT_LT(grey_at(saved->bytes, 98.5f, 504), 80) << "the print to the left stays";
  EXPECT_LT(grey_at(saved->bytes, 107, 512.3f), 80) << "the print above stays";
  EXPECT_GT(grey_at(saved->bytes, 103, 508), 200) << "inside the box the cover is white";
}

// ---------------------------------------------------------------------------------------------
// On screen

struct PlainPages : pdf::render::PageRenderer {
  // Gives a single white pixel for any page, so the frames need no real page drawing and the test
  // depends on the marks alone.
  std::optional<pdf::render::RgbaImage> render(const pdf::render::RenderJob&) override {
    return pdf::render::RgbaImage{1, 1, {255, 255, 255, 255}};
  }
  void forget() override {}
};

TEST(DrawingFrames, remove_highlight_under_the_group_removes_every_piece_in_one_step) {
  const ImVec2 display{900, 900};
  App app = blank_app();
  view_testing::FakeShell shell;
  // The harness calls this function for each frame, and its captures are references, so changes
  // made to the app between frames show up in the next one.
  ui::testing::FrameHarness harness(
      [&] {
        view_testing::central_window(display, [&] {
          pdf::view::document_view(app, app.view, shell, app.editing.tool == Tool::Hand);
        });
      },
      view_testing::sized(display));
  app.render.render_queue = pdf::render::start_paint_worker(
      nullptr, [] { return std::make_unique<PlainPages>(); }, false);
  app.editing.tool = Tool::Highlight;
  // At zoom 1 a page unit is one screen unit, which the click position worked out below relies on.
  app.view.zoom = 1;
  // The first piece covers y 600 to 612 and the second 586 to 598, a gap of 2 with overlap across,
  // so they form a group. The third lies far below and must survive.
  const std::uint64_t a = add(app, 100, 600, pdfedit::Highlight{200, 12, {1, 0.92f, 0.23f}, 0.4f});
  const std::uint64_t b = add(app, 100, 586, pdfedit::Highlight{120, 12, {1, 0.92f, 0.23f}, 0.4f});
  const std::uint64_t other =
      add(app, 100, 300, pdfedit::Highlight{120, 12, {1, 0.92f, 0.23f}, 0.4f});
  // The page's place on screen is known after it has been laid out, so frames must run before
  // visible_pages is read.
  harness.run_frames(2);
  const auto& shown = app.view.visible_pages.at(0).rect;
  // Page space y up: the page is 792 high and its top-left is at the rectangle's corner.
  harness.click_at({shown.x + 150, shown.y + (792 - 606)});
  EXPECT_EQ(app.per_document.selected_mark, a);
  EXPECT_EQ(app.per_document.also_selected, (std::vector<std::uint64_t>{a, b}));
  // The button appears because of the new selection, so a frame has to draw it before it can be
  // clicked; the frame after the click lets the removal take effect.
  harness.run_frames(1);
  ASSERT_TRUE(harness.click_widget("Remove highlight"));
  harness.run_frames(1);
  ASSERT_EQ(app.document->marks.size(), 1u);
  EXPECT_EQ(app.document->marks[0].id, other);
  EXPECT_EQ(app.document->undo.size(), 1u);
}

}  // namespace
