/*
 * Checks how marks on a PDF page are resized, turned, hit, coloured, placed and painted, first
 * with pure functions and then with real ImGui frames. The frame tests share one fixture: it loads
 * a numbered test PDF into the app state, adds marks straight to the document, drives the mouse
 * through a frame harness and then reads the state or the vertices drawn. Geometry helpers there
 * rely on the pages shown by the last frame, so a document must be opened and frames run before a
 * page point can be turned into a screen point. The text tests build their own short-lived harness
 * with the screen fonts, and several save the same mark to a PDF and compare its word positions
 * with the painted ones. Page coordinates are in points with y upwards and screen coordinates have
 * y downwards, so many expected values carry a flipped sign.
 */
#include <gtest/gtest.h>
#include <imgui_freetype.h>
#include <imgui_internal.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>

#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/mark_overlay.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdf/view/mark_text.hpp"
#include "pdf/view/placement.hpp"
#include "pdf/view/select_tool.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/forms/field_detection.hpp"
#include "pdfedit/save/save_edited_pdf.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "pdfedit/testing/picture_files.hpp"
#include "pdfedit/testing/tools.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::view::PageTransform;
using pdfedit::Mark;

// The unturned 612 x 792 page of the test documents, at its top-left on screen.
PageTransform letter_page(float zoom = 1, ImVec2 origin = {0, 0}) {
  // The matrix flips y about the page height, so page y 600 lies at 792 - 600 = 192 from the top.
  // Zoom then scales the result: at zoom 2, page (300, 400) is at screen (600, 784).
  return PageTransform{{1, 0, 0, -1, 0, 792}, {612, 792}, origin, zoom};
}

// A run without a size has none of its own and follows its box; one with a size keeps it apart,
// which the resize cases below depend on.
pdfedit::TextRun run(std::string text, std::optional<float> size = std::nullopt) {
  pdfedit::TextRun r;
  r.text = std::move(text);
  r.size = size;
  return r;
}

// Border and colour keep their defaults, so a test that looks for a border or a certain colour has
// to set it afterwards.
pdfedit::Stamp stamp_of(float width, float height, std::vector<std::string> lines, float size) {
  pdfedit::Stamp stamp;
  stamp.width = width;
  stamp.height = height;
  stamp.lines = std::move(lines);
  stamp.font_size = size;
  return stamp;
}

// The rotation is in degrees, counter-clockwise on the page. Font family, colour and alignment
// stay at their defaults.
pdfedit::TextBox text_box(std::vector<pdfedit::TextRun> runs, float size, float rotation = 0) {
  pdfedit::TextBox box;
  box.runs = std::move(runs);
  box.font_size = size;
  box.rotation = rotation;
  return box;
}

// ---------------------------------------------------------------------------------------------
// Resizing, snapping and hit-testing

struct ResizeCase {
  // The drag is given as the pointer moves, so a positive dy is downwards although page y grows
  // upwards. Comparing whole marks also catches a change to a position or field that should have
  // stayed.
  const char* name;
  Mark mark;
  float dx, dy;
  Mark expected;
};

// The values are clamped after the drag is added: a 12-point box dragged by 100 would be 112 and
// stops at 96. Where the top edge is kept, y moves to make up for the height: the picture's top is
// 100 + 50 = 150, so at 100 high its y becomes 50, and at 6 high 144. The sized run scales with
// its box, 10 x 18 / 12 = 15.
TEST(ResizeMark, each_kind_follows_its_rule) {
  // No bytes are needed, since resizing works from the mark's own width and height. The pixel size
  // has the same 2 to 1 aspect as the 100 by 50 mark.
  const pdfedit::ImageData picture{nullptr, false, 200, 100};
  const std::vector<ResizeCase> cases = {
      {"text box grows by the downward drag, to at most 96",
       {1, 1, 0, 0, text_box({run("a")}, 12)},
       0,
       100,
       {1, 1, 0, 0, text_box({run("a")}, 96)}},
      {"text box shrinks by the upward drag, to at least 6",
       {1, 1, 0, 0, text_box({run("a")}, 12)},
       0,
       -10,
       {1, 1, 0, 0, text_box({run("a")}, 6)}},
      {"a sized run follows the box in half points",
       {1, 1, 0, 0, text_box({run("a", 10.0f), run("b")}, 12)},
       0,
       6,
       {1, 1, 0, 0, text_box({run("a", 15.0f), run("b")}, 18)}},
      {"picture keeps its aspect and its top edge",
       {1, 1, 10, 100, pdfedit::Image{100, 50, picture}},
       100,
       0,
       {1, 1, 10, 50, pdfedit::Image{200, 100, picture}}},
      {"picture is at least 12 wide",
       {1, 1, 10, 100, pdfedit::Image{100, 50, picture}},
       -200,
       0,
       {1, 1, 10, 144, pdfedit::Image{12, 6, picture}}},
      {"stamp stays 12 by 12 at least, top edge kept",
       {1, 1, 0, 100, stamp_of(50, 30, {"PAID"}, 12)},
       -100,
       -100,
       {1, 1, 0, 118, stamp_of(12, 12, {"PAID"}, 12)}},
      {"tick box stays square, at most 60",
       {1, 1, 0, 0, pdfedit::Checkbox{10, 10}},
       80,
       0,
       {1, 1, 0, 0, pdfedit::Checkbox{60, 60}}},
      {"tick box stays square, at least 4",
       {1, 1, 0, 0, pdfedit::Checkbox{10, 10}},
       -20,
       5,
       {1, 1, 0, 0, pdfedit::Checkbox{4, 4}}},
      {"a highlight has no size handle",
       {1, 1, 0, 0, pdfedit::Highlight{10, 10, {1, 1, 0}, 0.4f}},
       30,
       30,
       {1, 1, 0, 0, pdfedit::Highlight{10, 10, {1, 1, 0}, 0.4f}}},
  };
  // The case name is printed with a failure, because the loop would otherwise not tell which row
  // it came from.
  for (const ResizeCase& c : cases)
    EXPECT_EQ(pdf::view::resize_mark(c.mark, c.dx, c.dy), c.expected) << c.name;
}

TEST(ResizeMark, ink_scales_about_its_top_left_on_both_axes) {
  // Strokes from (0, 0) to (10, 20); width 2, so the inner box is exactly the points.
  const Mark ink{1, 1, 100, 100, pdfedit::Ink{{{{0, 0}, {10, 20}}}, {0, 0, 0}, 2}};
  // The inner box is 10 wide, so a drag of 10 to the right gives a factor of (10 + 10) / 10 = 2.
  // The same factor applies to the height although dy is 0.
  const Mark bigger = pdf::view::resize_mark(ink, 10, 0);
  const auto& stroke = std::get<pdfedit::Ink>(bigger.kind).strokes[0];
  ASSERT_GE(stroke.size(), 2u);
  // The top-left (0, 20) stays; everything doubles away from it.
  EXPECT_FLOAT_EQ(stroke[0].x, 0);
  // The lower point is 20 below the fixed top, and twice that puts it at 20 - 2 x 20 = -20.
  EXPECT_FLOAT_EQ(stroke[0].y, -20);
  EXPECT_FLOAT_EQ(stroke[1].x, 20);
  EXPECT_FLOAT_EQ(stroke[1].y, 20);
}

// Without Shift an angle is rounded to a whole degree unless it lies within 4 degrees of a
// multiple of 45: 40.6 is 4.4 away and gives 41. With Shift the nearest multiple of 15 is taken,
// so 22 and 23 part at 22.5. Wrapping has to follow the rounding, or 358 and 359.4 would come out
// as 360 instead of 0.
TEST(SnapRotation, rests_on_45_within_4_degrees_on_15_with_shift_and_stays_below_360) {
  struct Case {
    float raw;
    bool shift;
    float expected;
  };
  for (const Case& c : std::vector<Case>{{43, false, 45},
                                         {40, false, 40},
                                         {40.6f, false, 41},
                                         {22, true, 15},
                                         {23, true, 30},
                                         {358, false, 0},
                                         {-5, false, 355},
                                         {-2, false, 0},
                                         {725, false, 5},
                                         {359.4f, true, 0}})
    EXPECT_FLOAT_EQ(pdf::view::snap_rotation(c.raw, c.shift), c.expected)
        << c.raw << (c.shift ? " with Shift" : "");
}

TEST(HitTest, the_later_mark_wins_and_a_turned_box_is_hit_only_inside_its_outline) {
  const PageTransform page = letter_page();
  const Mark under{1, 1, 100, 700, pdfedit::Redact{50, 50}};
  const Mark over{2, 1, 120, 720, pdfedit::Redact{50, 50}};
  // The list is in painting order, the topmost mark last, and the hit test must answer with the
  // last one that covers the point.
  std::vector<const Mark*> marks = {&under, &over};
  // Page (130, 730) is on screen at (130, 62): both marks cover it.
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, {130, 62}), 2u);
  // Screen (105, 88) is page (105, 704), inside the first mark but left of the second, which
  // starts at x 120.
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, {105, 88}), 1u);
  // 2 units outside the bounds still hits: the screen rectangle is grown by 2.
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, {98, 92}), 1u);
  // One more unit to the left is 3 outside the edge at x 100, past the margin of 2.
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, {97, 92}), std::nullopt);

  // A long line turned 45 degrees: its bounding box's far corner is not inside the box.
  const Mark turned{3, 1, 100, 400, text_box({run("A rather long line of words")}, 12, 45)};
  // Only the turned line is in the list now, so a miss cannot be hidden by a hit on one of the two
  // rectangles.
  marks = {&turned};
  const auto quad = pdf::view::mark_screen_quad(page, turned);
  ASSERT_TRUE(quad);
  // Corners 0 and 2 are opposite each other, so their midpoint is the centre of the box at
  // whatever angle it stands.
  const ImVec2 centre{((*quad)[0].x + (*quad)[2].x) / 2, ((*quad)[0].y + (*quad)[2].y) / 2};
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, centre), 3u);
  // Text turned 45 degrees counter-clockwise climbs from the lower left to the upper right of its
  // bounds, which leaves the lower right corner empty. The point lies 3 inside that corner, so a
  // test against the bounds alone would wrongly report a hit.
  const ImRect bounds = pdf::view::text_box_screen_rect(page, turned);
  EXPECT_EQ(pdf::view::hit_test_marks(page, marks, {bounds.Max.x - 3, bounds.Max.y - 3}),
            std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// Colours

TEST(ScreenColours, premultiplied_colours_reach_the_toolkit_as_straight_alpha) {
  // The order of rounding shows in the blue channel: 0.23 becomes 59 first, and 59 x 0.4 = 23.6
  // gives 24. Multiplying before rounding would give 58.65 x 0.4 = 23.46 and so 23.
  const pdf::view::ScreenColour highlight = pdf::view::mark_colour({1.0f, 0.92f, 0.23f}, 0.4f);
  // Each channel to the nearest byte: 0.92 is 235 and 0.23 is 59.
  EXPECT_EQ(highlight.premultiplied, (std::array<std::uint8_t, 4>{102, 94, 24, 102}));
  // The straight blue must be 59 again. Dividing the premultiplied byte back would give 24 x 255 /
  // 102 = 60, so the exact straight colour has to survive beside the premultiplied one.
  EXPECT_EQ(pdf::view::toolkit_colour(highlight), IM_COL32(255, 235, 59, 102));
  // The link's pale fill, divided back.
  EXPECT_EQ(pdf::view::toolkit_colour(pdf::view::fixed_colour(2, 6, 14, 15)),
            IM_COL32(34, 102, 238, 15));
  // With an alpha of 0 there is nothing to divide by, and the result is fully transparent black
  // whatever the channels hold.
  EXPECT_EQ(pdf::view::toolkit_colour(pdf::view::fixed_colour(9, 9, 9, 0)), IM_COL32(0, 0, 0, 0));
  // Channels out of range are clamped, not rejected.
  EXPECT_EQ(pdf::view::toolkit_colour(pdf::view::mark_colour({2.0f, -1.0f, 0.5f})),
            IM_COL32(255, 0, 128, 255));
}

// The longer side becomes 512 and the other follows the aspect: 100 by 50 is scaled by 5.12, and
// 3000 by 4000 by 0.128. For 5000 by 1 the short side would be about 0.1 pixel and is raised to 1,
// as a texture cannot have a side of 0.
TEST(PictureFit, pictures_fit_512_pixels_up_or_down) {
  EXPECT_EQ(pdf::view::fitted_picture_size(100, 50), (std::array<int, 2>{512, 256}));
  EXPECT_EQ(pdf::view::fitted_picture_size(3000, 4000), (std::array<int, 2>{384, 512}));
  EXPECT_EQ(pdf::view::fitted_picture_size(5000, 1), (std::array<int, 2>{512, 1}));
}

// Web schemes go even in capitals, together with trailing slashes, while a capital MAILTO is left
// whole. A link to a page is labelled by where that page now stands, counted from 1, and a link
// with neither target has an empty label.
TEST(LinkLabels, say_where_a_link_goes_without_its_scheme) {
  // The second value is the page key a link refers to. Keys 11 and 12 differ from the positions 0
  // and 1, so a lookup that mixed up the two would fail.
  const std::vector<pdfedit::PageEntry> pages = {{pdfedit::FilePage{0}, 11, 0},
                                                 {pdfedit::FilePage{1}, 12, 0}};
  struct Case {
    std::optional<std::string> url;
    std::optional<std::uint64_t> to_page;
    const char* label;
  };
  for (const Case& c :
       std::vector<Case>{{"HTTPS://example.com/docs//", {}, "example.com/docs"},
                         {"http://example.com", {}, "example.com"},
                         {"MAILTO:clerk@example.com", {}, "MAILTO:clerk@example.com"},
                         {"mailto:clerk@example.com", {}, "clerk@example.com"},
                         {"tel:+6421000", {}, "+6421000"},
                         {{}, 12, "Page 2"},
                         {{}, 99, "A page that was removed"},
                         {{}, {}, ""}})
    EXPECT_EQ(
        pdf::view::link_label_text(pdfedit::Link{10, 10, c.url, c.to_page, std::nullopt}, pages),
        c.label);
}

// ---------------------------------------------------------------------------------------------
// Placement maths

TEST(Placement, a_stamp_sized_by_its_text_is_centred_on_the_click) {
  // The size comes from the longest line: 10 characters x 20 x 0.62 = 124, plus a border of 2 x 9
  // and 4 more gives 146. The height is two lines of 20 x 1.2 = 48 plus 18, which is 66. Half of
  // each is taken off the click to get the lower left corner.
  pdf::state::placement::Stamp stamp;
  stamp.lines = {"APPROVED", "RECEIVED 1"};  // 8 and 10 characters
  stamp.font_size = 20;
  stamp.border = true;
  const Mark mark = pdf::view::placement_preview_mark(stamp, 7, {300, 400});
  const auto& placed = std::get<pdfedit::Stamp>(mark.kind);
  EXPECT_FLOAT_EQ(placed.width, 146);
  EXPECT_FLOAT_EQ(placed.height, 66);
  EXPECT_FLOAT_EQ(mark.x, 300 - 73);
  EXPECT_FLOAT_EQ(mark.y, 400 - 33);
  EXPECT_EQ(mark.page, 7u);
  // A preview is not in the document and carries id 0, whereas marks added to a document are
  // numbered from the document's own counter.
  EXPECT_EQ(mark.id, 0u);

  stamp.lines = {"ab"};
  stamp.font_size = 4;  // the border's 3-point floor: 2 x 3, not 2 x 1.8
  const Mark small_mark = pdf::view::placement_preview_mark(stamp, 1, {});
  const auto& small = std::get<pdfedit::Stamp>(small_mark.kind);
  EXPECT_FLOAT_EQ(small.width, 2 * 4 * 0.62f + 6 + 4);
  EXPECT_FLOAT_EQ(small.height, 4 * 1.2f + 6);

  // A fixed size takes precedence over the measured one, although the lines and the font size are
  // still set.
  stamp.size = pdf::state::placement::FixedSize{80, 30};
  const Mark fixed_mark = pdf::view::placement_preview_mark(stamp, 1, {});
  const auto& fixed = std::get<pdfedit::Stamp>(fixed_mark.kind);
  EXPECT_FLOAT_EQ(fixed.width, 80);
  EXPECT_FLOAT_EQ(fixed.height, 30);
}

// Range bounds count from 1 and the result holds positions from 0, in rising order even if the
// range is given backwards: pages 5 to 2 of a three-page document are positions 1 and 2. A bound
// of 0 is cut away, and a range wholly past the end gives an empty list rather than the last page.
TEST(Placement, the_scope_names_pages_in_order_and_a_range_is_cut_to_the_document) {
  using pdf::state::EveryPage;
  using pdf::state::PageRange;
  using pdf::state::ThisPage;
  struct Case {
    pdf::state::PlacementScope scope;
    std::vector<std::size_t> expected;
  };
  for (const Case& c : std::vector<Case>{{ThisPage{}, {1}},
                                         {EveryPage{}, {0, 1, 2}},
                                         {PageRange{5, 2}, {1, 2}},
                                         {PageRange{0, 1}, {0}},
                                         {PageRange{4, 9}, {}}})
    EXPECT_EQ(pdf::view::placement_pages(c.scope, 1, 3), c.expected);
}

// The height of 0 counts as 1 when the aspect is worked out, so 3 by 0 pixels is laid out 3 to 1
// and nothing is divided by 0. The second stamp has no line of dots and gets no picture at all,
// although that picture has a proper height.
TEST(Placement, a_picture_without_a_pixel_height_takes_its_width_as_aspect) {
  const Mark stamp{4, 1, 0, 0, stamp_of(200, 80, {"Signed", "........"}, 14)};
  const auto image =
      pdf::view::signature_picture_mark(stamp, pdfedit::ImageData{nullptr, false, 3, 0});
  ASSERT_TRUE(image);
  const auto& placed = std::get<pdfedit::Image>(image->kind);
  EXPECT_FLOAT_EQ(placed.width, 3 * placed.height);
  EXPECT_FALSE(pdf::view::signature_picture_mark(
      Mark{4, 1, 0, 0, stamp_of(200, 80, {"Signed"}, 14)}, {nullptr, false, 3, 1}));
}

// ---------------------------------------------------------------------------------------------
// Frames

// Counts the pictures uploaded, with their sizes.
struct RecordingShell : view_testing::FakeShell {
  // Sizes are kept in upload order and each call is passed on to the fake shell, so the textures
  // it hands out remain usable. Pages may upload too, which is why tests clear the list before
  // they count.
  std::vector<std::array<int, 2>> uploads;
  int font_rebuilds = 0;
  ImTextureID create_texture(int width, int height, std::span<const std::uint8_t> pixels) override {
    uploads.push_back({width, height});
    return FakeShell::create_texture(width, height, pixels);
  }
  void fonts_changed() override { ++font_rebuilds; }
};

// Pages come out as one opaque white pixel. The mark tests need a page to be shown but not its
// contents, so no PDF has to be drawn.
struct NoPictures : pdf::render::PageRenderer {
  std::optional<pdf::render::RgbaImage> render(const pdf::render::RenderJob&) override {
    return pdf::render::RgbaImage{1, 1, {255, 255, 255, 255}};
  }
  void forget() override {}
};

const ImVec2 marks_display{1000, 900};

// The harness is declared last because its callback uses the app and the shell: it is built after
// them and destroyed before them. A member that a frame touches has to be declared above it.
struct MarksFrame : ::testing::Test {
  pdf::state::App app;
  RecordingShell shell;
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(marks_display)};

  // Runs once for each harness frame and reads the tool afresh, so a test can switch tools between
  // frames without telling the view.
  void frame() {
    view_testing::central_window(marks_display, [this] {
      pdf::view::document_view(app, app.view, shell, app.editing.tool == pdf::state::Tool::Hand);
    });
  }

  // Can be called again in one test: the new document replaces the old one along with its marks
  // and undo steps. It returns void because a fatal gtest assertion may not stand in a function
  // with a result.
  void open(int pages) {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages)), std::nullopt, "test");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.render.render_queue = pdf::render::start_paint_worker(
        nullptr, [] { return std::make_unique<NoPictures>(); }, false);
    app.editing.tool = pdf::state::Tool::Select;
    app.view.zoom = 1.0f;
    // These frames fill the list of visible pages. Without them no page has a place on screen, and
    // turning a page point into a screen point would fail.
    harness.run_frames(2);
  }

  // Marks name their page by key and not by position, so a test has to translate before it
  // compares.
  std::uint64_t key(std::size_t position) const { return app.document->pages[position].page_key; }

  // Built from what the last frame showed, so after a change of zoom or scrolling a frame must run
  // before this is right. A page that is not in view fails the test and gives an empty transform.
  PageTransform page(std::size_t position) const {
    for (const auto& shown : app.view.visible_pages)
      if (shown.index == position) {
        const auto geometry = pdf::state::page_geometry(*app.document, position);
        return PageTransform{geometry.transform,
                             {geometry.width, geometry.height},
                             {shown.rect.x, shown.rect.y},
                             app.view.zoom};
      }
    ADD_FAILURE() << "page " << position << " is not shown";
    return {};
  }

  // Writes to the document directly and records no undo step, so the undo counts in the tests come
  // from the gestures alone. The id is taken from the document's counter, which keeps it clear of
  // the ids that later placements get.
  std::uint64_t add(float x, float y, pdfedit::MarkKind kind, std::size_t position = 0) {
    auto& document = *app.document;
    const std::uint64_t id = ++document.last_mark_id;
    document.marks.push_back(Mark{id, key(position), x, y, std::move(kind)});
    return id;
  }

  // The reference points into the document's vector and is lost once a mark is added or removed.
  // An unknown id throws, since a function with a result cannot use a fatal assertion.
  const Mark& mark(std::uint64_t id) const {
    for (const Mark& m : app.document->marks)
      if (m.id == id) return m;
    throw std::runtime_error("no such mark");
  }

  ImVec2 at(pdfedit::Point point, std::size_t position = 0) const {
    return pdf::view::to_screen(page(position), point);
  }

  // The pointer goes to the target in one jump, so a gesture is seen with a single large step
  // rather than many small ones.
  void drag(ImVec2 from, ImVec2 to) {
    harness.press_at(from);
    harness.move_mouse(to);
    harness.release();
  }

  // Looks for an exact colour, alpha included, among the vertices of the last frame. Smoothed
  // edges do not disturb this, as their inner vertices keep the full colour. Clipping is not
  // considered, so a match means that something was submitted, not that it can be seen.
  bool drew_colour(ImU32 colour) const {
    const ImDrawData* data = harness.draw_data();
    for (int i = 0; i < data->CmdListsCount; ++i)
      for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
        if (v.col == colour) return true;
    return false;
  }
};

// At zoom 1 a pixel is a point, so 28 right and 14 down on screen become x + 28 and y - 14. One
// undo step for the whole gesture means that the steps of a drag are not recorded singly, and the
// drag state must be gone after the release.
TEST_F(MarksFrame, a_select_drag_moves_a_stamp_by_the_page_delta_in_one_undo_step) {
  open(1);
  const std::uint64_t id = add(100, 600, stamp_of(100, 40, {"PAID"}, 12));
  harness.run_frames(1);
  const ImVec2 from = at({150, 620});
  drag(from, {from.x + 28, from.y + 14});
  EXPECT_NEAR(mark(id).x, 128, 0.01);
  EXPECT_NEAR(mark(id).y, 586, 0.01);
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_EQ(app.per_document.selected_mark, id);
  EXPECT_FALSE(app.per_document.drag);
}

// The press lands well inside the highlight, so what keeps it still is its kind and not a miss.
TEST_F(MarksFrame, dragging_a_highlight_moves_nothing_and_selects_nothing) {
  open(1);
  const std::uint64_t id = add(100, 600, pdfedit::Highlight{100, 14, {1, 1, 0}, 0.4f});
  harness.run_frames(1);
  const ImVec2 from = at({150, 607});
  drag(from, {from.x + 40, from.y + 40});
  EXPECT_FLOAT_EQ(mark(id).x, 100);
  EXPECT_FLOAT_EQ(mark(id).y, 600);
  EXPECT_FALSE(app.per_document.selected_mark);
  EXPECT_TRUE(app.document->undo.empty());
}

TEST_F(MarksFrame, a_press_near_the_round_handle_turns_the_text_box) {
  open(1);
  // A box small enough that its size handle lies within reach of the round one too.
  const std::uint64_t id = add(100, 600, text_box({run("x")}, 6));
  // Selected by hand so that the handles are active without a click, which might itself start a
  // drag.
  app.per_document.selected_mark = id;
  harness.run_frames(1);
  const auto quad = pdf::view::mark_screen_quad(page(0), mark(id));
  ASSERT_TRUE(quad);
  const ImVec2 handle = pdf::view::rotate_handle_centre(*quad);
  // The press is 6 pixels off the centre, to show that the round handle has a reach and wins over
  // the size handle nearby.
  const ImVec2 press{handle.x + 6, handle.y};
  // Swing the pointer a quarter turn about the box's position.
  const ImVec2 origin = at({100, 600});
  const ImVec2 arm{press.x - origin.x, press.y - origin.y};
  // On screen, with y downwards, (x, y) to (y, -x) is a quarter turn counter-clockwise: an arm of
  // (8, -20), up and slightly right, becomes (-20, -8), left and slightly up.
  drag(press, {origin.x + arm.y, origin.y - arm.x});
  const float rotation = std::get<pdfedit::TextBox>(mark(id).kind).rotation;
  EXPECT_NEAR(rotation, 90, 0.01) << "a quarter turn counter-clockwise on the page";
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_FLOAT_EQ(mark(id).x, 100) << "a turn does not move the box";
}

// The first click on a text box selects it, and a click on the box already selected opens its
// field. A picture has no text to edit, so its second click changes nothing.
TEST_F(MarksFrame, a_second_click_edits_a_text_box_but_only_keeps_a_picture_selected) {
  open(1);
  const std::uint64_t box = add(100, 600, text_box({run("Words here")}, 12));
  const std::uint64_t picture =
      add(300, 300, pdfedit::Image{60, 40, {base::share(base::Bytes{1, 2, 3}), false, 3, 2}});
  harness.run_frames(1);

  harness.click_at(at({110, 604}));
  EXPECT_EQ(app.per_document.selected_mark, box);
  EXPECT_FALSE(app.per_document.editing_mark) << "the first click selects";
  harness.click_at(at({110, 604}));
  EXPECT_EQ(app.per_document.editing_mark, box);

  // The box is still being edited here, so these clicks also have to end that editing as well as
  // select the picture.
  harness.click_at(at({320, 320}));
  harness.click_at(at({320, 320}));
  EXPECT_EQ(app.per_document.selected_mark, picture);
  EXPECT_FALSE(app.per_document.editing_mark);
}

// Joins the colour conversion to the painting: the vertices must carry straight alpha, because
// ImGui blends by the alpha itself and a premultiplied colour would come out too dark.
TEST_F(MarksFrame, a_highlight_at_four_tenths_is_drawn_straight_with_its_opacity_as_alpha) {
  open(1);
  add(100, 600, pdfedit::Highlight{100, 14, {1.0f, 0.92f, 0.23f}, 0.4f});
  harness.run_frames(1);
  EXPECT_TRUE(drew_colour(IM_COL32(255, 235, 59, 102)));
}

TEST_F(MarksFrame, the_text_box_being_edited_is_left_to_its_field_but_a_stamp_is_still_painted) {
  open(1);
  pdfedit::TextBox box = text_box({run("Words")}, 12);
  // The box is blue and the stamp red, so one look at the vertex colours tells which of the two
  // was painted.
  box.color = {0, 0, 1};
  const std::uint64_t box_id = add(100, 600, box);
  pdfedit::Stamp stamp = stamp_of(100, 40, {"PAID"}, 12);
  stamp.color = {1, 0, 0};
  stamp.border = true;
  const std::uint64_t stamp_id = add(100, 300, stamp);
  // Editing is switched on by hand, without clicks. The blue words must then vanish, or they would
  // show twice, once from the mark and once from the field over it.
  app.per_document.editing_mark = box_id;
  harness.run_frames(1);
  EXPECT_FALSE(drew_colour(IM_COL32(0, 0, 255, 255)));
  EXPECT_TRUE(drew_colour(IM_COL32(255, 0, 0, 255)));
  // Editing a stamp hides neither mark: the box is painted again and the stamp stays.
  app.per_document.editing_mark = stamp_id;
  harness.run_frames(1);
  EXPECT_TRUE(drew_colour(IM_COL32(0, 0, 255, 255)));
  EXPECT_TRUE(drew_colour(IM_COL32(255, 0, 0, 255)));
}

TEST_F(MarksFrame, links_show_only_with_the_link_tool_or_the_links_view) {
  open(1);
  add(100, 600,
      pdfedit::Link{100, 20, std::string("https://example.com/"), std::nullopt, std::nullopt});
  // The colour of a link's dashes. No other mark is on the page, so finding it means that the link
  // was painted.
  const ImU32 dash = IM_COL32(37, 99, 235, 255);
  harness.run_frames(1);
  EXPECT_FALSE(drew_colour(dash));
  app.editing.tool = pdf::state::Tool::Link;
  harness.run_frames(1);
  EXPECT_TRUE(drew_colour(dash));
  app.editing.tool = pdf::state::Tool::Select;
  app.view.show_links = true;
  harness.run_frames(1);
  EXPECT_TRUE(drew_colour(dash));
}

TEST_F(MarksFrame, a_link_opens_for_a_double_click_within_the_desktops_time) {
  open(1);
  const std::uint64_t id =
      add(100, 600,
          pdfedit::Link{100, 20, std::string("https://example.com/"), std::nullopt, std::nullopt});
  app.view.show_links = true;
  // A click itself takes two frames, so 19 frames between make 21 / 60 = 0.35 s from press to
  // press, and 24 make 26 / 60 = 0.43 s. The last two rows show that a desktop setting replaces
  // the default in both directions: 0.53 s passes with 600 ms and 0.35 s fails with 250 ms.
  struct Case {
    std::optional<std::chrono::milliseconds> setting;
    int frames_between;  // of 1/60 s, from release to the next press
    bool opens;
  };
  const Case cases[] = {
      {std::nullopt, 19, true},   // 0.35 s press to press, within GTK's 0.4 s
      {std::nullopt, 24, false},  // 0.43 s
      {std::chrono::milliseconds(600), 30, true},
      {std::chrono::milliseconds(250), 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames_between);
    pdf::shell::use_desktop_double_click(ImGui::GetIO(), c.setting);
    // The cases share one app, so the editor opened by one case has to be closed or the next would
    // seem to open it too.
    app.dialogs.link_editor.reset();
    app.per_document.selected_mark.reset();
    // At 1/60 s a frame this is 0.67 s, longer than the longest setting of 0.6 s, so the last
    // click of the case before cannot pair with the first of this one.
    harness.run_frames(40);  // no click before counts
    harness.click_at(at({150, 610}));
    harness.run_frames(c.frames_between);
    harness.click_at(at({150, 610}));
    EXPECT_EQ(app.dialogs.link_editor.has_value(), c.opens);
    // The link is selected in each case, since a single click is enough for that. Only the opening
    // depends on the time.
    EXPECT_EQ(app.per_document.selected_mark, id);
  }
}

// The bytes are no picture format. The failed attempt leaves an entry with a null texture for the
// mark, and that entry is what stops later frames from decoding again.
TEST_F(MarksFrame, a_picture_that_does_not_decode_is_a_grey_outline_and_is_tried_once) {
  open(1);
  const std::uint64_t id =
      add(100, 600,
          pdfedit::Image{60, 40, {base::share(base::Bytes{'n', 'o', 'p', 'e'}), false, 8, 8}});
  shell.uploads.clear();
  harness.run_frames(3);
  EXPECT_TRUE(drew_colour(IM_COL32(160, 160, 160, 255)));
  ASSERT_TRUE(app.render.image_textures.contains(id)) << "the failure is remembered";
  EXPECT_EQ(app.render.image_textures.at(id).texture, nullptr);
  EXPECT_TRUE(shell.uploads.empty());
}

// The texture has the fitted size rather than the picture's own, 100 x 5.12 by 50 x 5.12, and is
// kept under the mark's id. Three frames with one upload show that it is used again.
TEST_F(MarksFrame, a_picture_of_100_by_50_pixels_is_uploaded_at_512_by_256_once) {
  open(1);
  const std::uint64_t id = add(
      100, 600,
      pdfedit::Image{60, 30, {base::share(pdfedit::testing::make_png(100, 50)), false, 100, 50}});
  shell.uploads.clear();
  harness.run_frames(3);
  ASSERT_EQ(shell.uploads.size(), 1u);
  EXPECT_EQ(shell.uploads[0], (std::array<int, 2>{512, 256}));
  EXPECT_NE(app.render.image_textures.at(id).texture, nullptr);
}

TEST_F(MarksFrame, the_picture_waiting_to_be_placed_is_drawn_under_the_pointer) {
  open(1);
  // Searches the draw commands and not the vertices, because a picture is told apart by its
  // texture. Like the colour search, it sees the last frame alone.
  auto drew_texture = [this](ImTextureID texture) {
    const ImDrawData* data = harness.draw_data();
    for (int i = 0; i < data->CmdListsCount; ++i)
      for (const ImDrawCmd& command : data->CmdLists[i]->CmdBuffer)
        if (command.TextureId == texture) return true;
    return false;
  };
  app.editing.tool = pdf::state::Tool::Image;
  app.per_document.pending_placement = pdf::state::placement::Picture{
      {base::share(pdfedit::testing::make_png(100, 50)), false, 100, 50}, 120, 60};
  shell.uploads.clear();
  harness.move_mouse(at({300, 400}));
  harness.run_frames(3);
  ASSERT_EQ(shell.uploads.size(), 1u) << "made once, not every frame";
  EXPECT_EQ(shell.uploads[0], (std::array<int, 2>{512, 256}));
  // The number of the newest texture is read as its id. It has to be taken now, before the second
  // picture makes another.
  const ImTextureID first = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(shell.made));
  EXPECT_TRUE(drew_texture(first));

  // Another picture takes the place of the first, whose texture goes.
  app.per_document.pending_placement = pdf::state::placement::Picture{
      {base::share(pdfedit::testing::make_png(40, 40)), false, 40, 40}, 50, 50};
  // A new pending picture must replace the texture as well: a second upload, the first texture
  // released, and the new one drawn.
  harness.run_frames(2);
  ASSERT_EQ(shell.uploads.size(), 2u);
  EXPECT_FALSE(shell.is_live(first));
  EXPECT_TRUE(drew_texture(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(shell.made))));
  EXPECT_TRUE(app.document->marks.empty()) << "a preview places nothing";
}

TEST_F(MarksFrame, every_page_with_a_signature_places_three_ink_marks_in_one_undo_step) {
  open(3);
  // At 0.3 a page is 792 x 0.3 = 238 pixels high, so three of them need about 713 of the 900
  // pixels. The frames that follow let the view lay them out before the click is aimed.
  app.view.zoom = 0.3f;  // all three pages in view
  harness.run_frames(2);
  app.editing.tool = pdf::state::Tool::Signature;
  app.per_document.pending_placement = pdf::state::placement::Strokes{{{{0, 0}, {10, 5}}}, 40, 20};
  app.editing.placement_scope = pdf::state::EveryPage{};
  // The middle page is clicked so that the clicked page is neither the first nor the last, and a
  // selection of either end would be noticed.
  harness.click_at(at({300, 400}, 1));

  std::vector<std::uint64_t> ids;
  for (const Mark& m : app.document->marks) {
    ASSERT_TRUE(std::holds_alternative<pdfedit::Ink>(m.kind));
    // The click lands on a whole screen unit, which is 3 points at this zoom.
    EXPECT_NEAR(m.x, 280, 3.4);
    // The 40 by 20 strokes are centred on the click, so their corner is at (300 - 20, 400 - 10).
    // The tolerance of 3.4 covers one pixel, which is 1 / 0.3 = 3.33 points.
    EXPECT_NEAR(m.y, 390, 3.4);
    ASSERT_GE(app.document->marks.size(), 2u);
    EXPECT_EQ(m.x, app.document->marks[0].x) << "the same page point on every page";
    ids.push_back(m.id);
  }
  ASSERT_EQ(ids.size(), 3u);
  // The ids follow one another in page order, while all three marks share a single undo step, so
  // one undo takes back the whole signature.
  EXPECT_EQ(ids[1], ids[0] + 1);
  EXPECT_EQ(ids[2], ids[1] + 1);
  EXPECT_EQ(app.document->marks[1].page, key(1));
  EXPECT_EQ(app.per_document.selected_mark, ids[1]) << "the mark on the clicked page";
  EXPECT_EQ(app.document->undo.size(), 1u);
  EXPECT_EQ(app.editing.tool, pdf::state::Tool::Select);
  // A signature is used up by its click: what was pending is cleared and the tool returns to
  // Select. The plain stamp below behaves otherwise.
  EXPECT_FALSE(app.per_document.pending_placement);
}

// A certificate or a picture waits for its click whatever tool was in use; with the hand the
// click only dragged the page, and what waited could never be placed.
TEST_F(MarksFrame, with_the_hand_a_click_places_what_waits_to_be_placed) {
  pdf::state::placement::Stamp certificate;
  certificate.lines = {"I certify this a true copy"};
  certificate.font_size = 9;
  const pdf::state::PendingPlacement waiting[] = {
      certificate, pdf::state::placement::Strokes{{{{0, 0}, {10, 5}}}, 40, 20}};
  for (const pdf::state::PendingPlacement& placement : waiting) {
    // A fresh document for each placement, so the count of one mark below cannot include the mark
    // of the previous round.
    open(1);
    app.editing.tool = pdf::state::Tool::Hand;
    app.per_document.pending_placement = placement;
    harness.click_at(at({200, 500}));
    EXPECT_EQ(app.document->marks.size(), 1u) << "placement " << placement.index();
  }
}

// Each click is a placement of its own with its own undo step, and both the tool and the pending
// stamp stay as they were.
TEST_F(MarksFrame, a_plain_stamp_stays_armed_for_further_clicks) {
  open(1);
  app.editing.tool = pdf::state::Tool::Stamp;
  pdf::state::placement::Stamp stamp;
  stamp.lines = {"COPY"};
  stamp.font_size = 16;
  app.per_document.pending_placement = stamp;
  harness.click_at(at({200, 500}));
  harness.run_frames(20);  // no double click
  harness.click_at(at({300, 300}));
  EXPECT_EQ(app.document->marks.size(), 2u);
  EXPECT_EQ(app.document->undo.size(), 2u);
  EXPECT_TRUE(app.per_document.pending_placement);
  EXPECT_EQ(app.editing.tool, pdf::state::Tool::Stamp);
}

// ---------------------------------------------------------------------------------------------
// Text on screen

// Paints one run in a frame and gives the screen points of its glyphs' vertices.
std::vector<ImVec2> painted_glyphs(const PageTransform& page, float angle,
                                   std::string_view text = "MMMM",
                                   pdf::view::RunStyle style = {pdfedit::Helvetica{}}) {
  // Filled by the frame callback through a reference, so it has to outlive the harness that is
  // declared after it.
  std::vector<ImVec2> points;
  ui::testing::HarnessOptions options;
  options.add_fonts = [](ImFontAtlas& atlas) { pdf::shell::add_screen_fonts(atlas); };
  ui::testing::FrameHarness harness(
      [&] {
        ImDrawList& painter = *ImGui::GetForegroundDrawList();
        // Vertices already in the list are skipped, so what is collected belongs to this run of
        // text alone.
        const int first = painter.VtxBuffer.Size;
        pdf::view::paint_run_text(painter, page, text, {300, 400, angle}, 12,
                                  pdf::view::fixed_colour(0, 0, 0), style);
        // Cleared on each call, so if the callback runs more than once the result holds the last
        // frame and not a sum of them.
        points.clear();
        for (int i = first; i < painter.VtxBuffer.Size; ++i)
          points.push_back(painter.VtxBuffer[i].pos);
      },
      options);
  harness.run_frames(1);
  return points;
}

// What a mark paints in one frame, with the screen fonts: each draw command's vertices
// and the part of the screen its scissor lets them reach.
struct Painted {
  // The points are as submitted, before clipping, and follow the index order, so a vertex shared
  // by two triangles appears more than once. The boxes are cut to the scissor, so a test about
  // what can be seen has to use those.
  std::vector<ImVec2> points;
  std::vector<ImRect> reached;
};
Painted painted(const PageTransform& page, const pdfedit::Mark& mark) {
  Painted out;
  ui::testing::HarnessOptions options;
  options.add_fonts = [](ImFontAtlas& atlas) { pdf::shell::add_screen_fonts(atlas); };
  ui::testing::FrameHarness harness(
      [&] {
        ImDrawList& painter = *ImGui::GetForegroundDrawList();
        // ImGui adds to the current command when texture and clip rectangle have not changed, so
        // the mark's first triangles may land in the command that was already there. The search
        // therefore starts at that one and not after it.
        const int first_command = painter.CmdBuffer.Size - 1;
        // Marks where the mark's own indices begin inside that shared command, so earlier
        // triangles in it are left out.
        const unsigned first_index = painter.IdxBuffer.Size;
        pdf::view::paint_mark(painter, page, mark, {});
        out = {};
        for (int c = std::max(first_command, 0); c < painter.CmdBuffer.Size; ++c) {
          const ImDrawCmd& cmd = painter.CmdBuffer[c];
          // Starts inside out, so the first vertex added sets all four sides. If none is added it
          // stays inverted, and that is how a command without vertices is recognised below.
          ImRect box(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
          for (unsigned i = std::max(cmd.IdxOffset, first_index); i < cmd.IdxOffset + cmd.ElemCount;
               ++i) {
            // Indices count from the command's own vertex offset, which is not 0 once a large list
            // has been split.
            const ImVec2 v = painter.VtxBuffer[painter.IdxBuffer[i] + cmd.VtxOffset].pos;
            out.points.push_back(v);
            box.Add(v);
          }
          if (box.Min.x > box.Max.x) continue;
          // The full clip keeps both corners within the scissor, so a shape wholly outside it
          // becomes an empty box on its edge and not an inverted one.
          box.ClipWithFull(ImRect(cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w));
          out.reached.push_back(box);
        }
      },
      options);
  harness.run_frames(1);
  return out;
}

// A filled real field shows as the saved file draws it: the page keeps the field's own border
// and background (nothing is painted over its edge), and the words stand where the saved
// appearance sets them.
TEST(MarkPainting, a_filled_real_field_keeps_its_edge_and_sets_its_words_as_the_saved_file) {
  std::ifstream in(pdfedit::testing::corpus_file("libreoffice-form_libreoffice-form.pdf"),
                   std::ios::binary);
  const base::SharedBytes bytes = base::share(
      base::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
  std::vector<pdfedit::forms::PageField> fields = pdfedit::forms::read_acro_fields(bytes);
  // Takes the first single-line text field on the first page. A multi-line field would set its
  // words elsewhere, and this test expects one line on the field's baseline.
  auto text = std::find_if(fields.begin(), fields.end(), [](const auto& f) {
    return f.first == 0 && f.second.kind == pdfedit::FieldKind::AcroText && !f.second.multiline;
  });
  ASSERT_NE(text, fields.end());
  const pdfedit::Field field = text->second;
  struct Case {
    const char* what;
    std::string file_value;  // what the file held before
  };
  // The two cases differ in what the file held before. When old words are there they have to be
  // covered, and that cover must stay inside the field's edge as well.
  for (const Case& c : {Case{"an empty field", ""}, Case{"a field that held words", "Old"}}) {
    SCOPED_TRACE(c.what);
    pdfedit::Field shown = field;
    shown.value = c.file_value;
    const float size = 10;
    const pdfedit::FormField form{shown, "Hello", size,  pdfedit::Helvetica{},
                                  true,  false,   false, {0.8f, 0, 0}};
    const pdfedit::Mark mark{1, 1, field.x, field.baseline, form};
    const float zoom = 2;
    const float h = 841.89f;  // an A4 page
    const PageTransform page{{1, 0, 0, -1, 0, h}, {595.3f, h}, {0, 0}, zoom};
    const Painted drawn = painted(page, mark);
    ASSERT_FALSE(drawn.points.empty());
    // The field's edge on screen, 1 point in from its rectangle.
    const float left = (field.x + 1) * zoom, right = (field.x + field.width - 1) * zoom;
    // The flip swaps the edges: the top on screen comes from y + height. With y 700 and height 20
    // it would be (841.89 - 720 + 1) x 2 = 245.78.
    const float top = (h - field.y - field.height + 1) * zoom, bottom = (h - field.y - 1) * zoom;
    // Each command is checked by what it can reach after clipping, with half a pixel allowed for
    // smoothed edges. Words that run past the field are fine as long as the scissor holds them.
    for (const ImRect& r : drawn.reached) {
      EXPECT_GE(r.Min.x, left - 0.5f);
      EXPECT_LE(r.Max.x, right + 0.5f);
      EXPECT_GE(r.Min.y, top - 0.5f);
      EXPECT_LE(r.Max.y, bottom + 0.5f);
    }
    float ink_left = FLT_MAX;
    for (const ImVec2& v : drawn.points) ink_left = std::min(ink_left, v.x);
    if (!c.file_value.empty()) continue;  // the cover of the old words starts at the edge

    // The same mark goes through the real save, so the expected position is read from the written
    // file and not worked out here a second time.
    auto saved = pdfedit::save_edited_pdf(bytes, pdfedit::testing::pages_in_order(1), {mark}, {});
    ASSERT_TRUE(saved) << saved.error();
    const auto word =
        pdfedit::testing::find_pdf_word(pdfedit::testing::pdftotext_words(*saved), "Hello");
    ASSERT_TRUE(word);
    // "H" has a side bearing of under a point at this size.
    EXPECT_NEAR(ink_left, word->x0 * zoom, 1.0f * zoom);
  }
}

// At zoom 2 the limit of 50 pixels is 25 points, well short of four capital Ms at 12 points, which
// take about 40. The 30 pixels allowed sideways leave room for the height of the letters, which
// now points across the run.
TEST(MarkText, a_run_turned_90_degrees_runs_up_and_a_quarter_turned_view_runs_it_down) {
  const ImVec2 start = pdf::view::to_screen(letter_page(2), {300, 400});
  const std::vector<ImVec2> up = painted_glyphs(letter_page(2), 90);
  // A glyph has four vertices, so 8 means that at least two letters were drawn and the last one
  // stands apart from the start.
  ASSERT_GE(up.size(), 8u);
  EXPECT_LT(up.back().y, start.y - 50) << "the last glyph stands above the start";
  EXPECT_NEAR(up.back().x, start.x, 30);

  // The view turned a quarter clockwise: page x runs down the screen.
  const PageTransform turned{{0, 1, 1, 0, 0, 0}, {792, 612}, {0, 0}, 2};
  const ImVec2 turned_start = pdf::view::to_screen(turned, {300, 400});
  const std::vector<ImVec2> down = painted_glyphs(turned, 0);
  ASSERT_GE(down.size(), 8u);
  EXPECT_GT(down.back().y, turned_start.y + 50);
  EXPECT_NEAR(down.back().x, turned_start.x, 30);
}

TEST(MarkText, a_run_on_screen_is_as_wide_as_the_saved_file_sets_it) {
  // The screen fonts' advances are not the standard fonts'; each run must still end where the
  // file's layout ends it, or the next run of a text box starts with a gap or an overlap.
  struct Case {
    const char* text;
    pdf::view::RunStyle style;
  };
  const Case cases[] = {
      {"Mmmmmmmmmmmmmmmm", {pdfedit::Helvetica{}}},
      {"Mmmmmmmmmmmmmmmm", {pdfedit::Times{}, true}},
      {"MMMMMMMMMMMMMMMM", {pdfedit::Courier{}}},
  };
  for (const Case& c : cases) {
    pdfedit::TextRun one = run(c.text);
    // Bold sits on the run in the saved box but in the style on screen, so it is copied across, or
    // the two would be set in different faces.
    one.bold = c.style.bold;
    const pdfedit::TextBox box{{one}, 12,  c.style.family, {0, 0, 0}, pdfedit::TextAlign::Left,
                               0,     true};
    auto pdf = pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}});
    auto saved =
        pdfedit::save_edited_pdf(base::share(std::move(pdf)), pdfedit::testing::pages_in_order(1),
                                 {{1, 1, 300, 400, box}}, {});
    ASSERT_TRUE(saved) << saved.error();
    // The texts have no spaces, so the extraction gives each back as one word whose box spans the
    // whole run.
    const auto word =
        pdfedit::testing::find_pdf_word(pdfedit::testing::pdftotext_words(*saved), c.text);
    ASSERT_TRUE(word) << c.text;
    const float zoom = 2;
    const std::vector<ImVec2> glyphs = painted_glyphs(letter_page(zoom), 0, c.text, c.style);
    ASSERT_FALSE(glyphs.empty()) << c.text;
    float left = FLT_MAX, right = -FLT_MAX;
    for (const ImVec2& v : glyphs) left = std::min(left, v.x), right = std::max(right, v.x);
    // The ink stops short of the last advance by at most the last glyph's side bearing.
    EXPECT_NEAR(right - left, (word->x1 - word->x0) * zoom, 2.5f * zoom) << c.text;
  }
}

// Glyphs drawn from a bake many times their size sample a few of the texels each pixel covers,
// and thin strokes drop out: the certificate's 9-point words at 79 % lost strokes so.
TEST(MarkText, words_sample_the_font_at_no_more_than_two_texels_a_pixel) {
  struct Case {
    const char* what;
    float size;
    float zoom;
  };
  const Case cases[] = {{"a certificate at 79 %", 9, 0.79f},
                        {"small words at 50 %", 8, 0.5f},
                        {"words at 100 %", 12, 1},
                        {"words at 400 %", 12, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<ImDrawVert> vertices;
    ImVec2 texture{};
    ui::testing::HarnessOptions options;
    options.add_fonts = [](ImFontAtlas& atlas) {
      // Set before the fonts are added and the atlas is built, since the builder decides how
      // glyphs are laid into the texture and this test measures just that.
      atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();  // as the window builds it
      pdf::shell::add_screen_fonts(atlas);
    };
    ui::testing::FrameHarness harness(
        [&] {
          ImDrawList& painter = *ImGui::GetForegroundDrawList();
          const int first = painter.VtxBuffer.Size;
          pdf::view::paint_run_text(painter, letter_page(c.zoom), "Certified HIlm", {100, 400, 0},
                                    c.size, pdf::view::fixed_colour(0, 0, 0),
                                    {pdfedit::Helvetica{}, true});
          // Copied inside the frame, because the draw list is reused and its buffer does not last
          // until the checks.
          vertices.assign(painter.VtxBuffer.Data + first,
                          painter.VtxBuffer.Data + painter.VtxBuffer.Size);
          texture = {static_cast<float>(ImGui::GetIO().Fonts->TexWidth),
                     static_cast<float>(ImGui::GetIO().Fonts->TexHeight)};
        },
        options);
    harness.run_frames(1);
    // The words have 13 visible glyphs, so at least 12 quads guards against a loop below that
    // passes because it had nothing to check.
    ASSERT_GE(vertices.size(), 4u * 12);
    for (std::size_t q = 0; q + 3 < vertices.size(); q += 4) {
      const ImDrawVert& a = vertices[q];
      const ImDrawVert& b = vertices[q + 2];  // the quad's opposite corner
      const float pixels = b.pos.y - a.pos.y;
      // Also keeps the division below from a zero height.
      ASSERT_GT(pixels, 0);
      // The texture coordinates are fractions, so their difference times the texture height is the
      // number of texels. A glyph drawn 7 pixels high may use at most 14 of them, or the smoothing
      // would skip some and lose thin strokes.
      EXPECT_LE((b.uv.y - a.uv.y) * texture.y / pixels, 2.0f) << "glyph " << q / 4;
      EXPECT_LE((b.uv.x - a.uv.x) * texture.x / (b.pos.x - a.pos.x), 2.0f) << "glyph " << q / 4;
    }
  }
}

// A field on a flat page is filled in the words' own face, as the save sets them: the ink runs
// as wide as the saved words, at the size the save fits them to.
TEST(MarkPainting, a_filled_flat_field_sets_its_words_in_their_face_as_the_saved_file) {
  struct Case {
    const char* what;
    pdfedit::FieldKind kind;
    float width;
    pdfedit::FontChoice family;
    bool italic;
  };
  // At 11 points the words take about 83 points in Helvetica, slightly more than the box of 80, so
  // the third case makes both the save and the screen reduce the size. The lines of 300 leave the
  // size alone.
  const Case cases[] = {
      {"Times italic on a line", pdfedit::FieldKind::Underscore, 300, pdfedit::Times{}, true},
      {"Courier on a line", pdfedit::FieldKind::Underscore, 300, pdfedit::Courier{}, false},
      {"a box too narrow, its words fitted", pdfedit::FieldKind::Box, 80, pdfedit::Helvetica{},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pdfedit::Field field;
    field.id = "blank";
    field.kind = c.kind;
    field.x = 100;
    field.y = 396;
    field.width = c.width;
    field.height = 16;
    // The mark stands on the baseline and not on the field's lower edge, which lies 4 points below
    // it.
    field.baseline = 400;
    field.font_size = 11;
    const pdfedit::FormField form{field, "Sworn at Sydney", 11,    c.family,
                                  false, c.italic,          false, {0, 0, 0.5f}};
    const Mark mark{1, 1, field.x, field.baseline, form};
    auto pdf = pdfedit::testing::build_pdf({pdfedit::testing::TestPage{}});
    auto saved = pdfedit::save_edited_pdf(base::share(std::move(pdf)),
                                          pdfedit::testing::pages_in_order(1), {mark}, {});
    ASSERT_TRUE(saved) << saved.error();
    const auto words = pdfedit::testing::pdftotext_words(*saved);
    // The value has spaces and comes back as separate words, so its left end is taken from the
    // first and its right end from the last.
    const auto first = pdfedit::testing::find_pdf_word(words, "Sworn");
    const auto last = pdfedit::testing::find_pdf_word(words, "Sydney");
    ASSERT_TRUE(first && last);
    const float zoom = 2;
    const Painted drawn = painted(letter_page(zoom), mark);
    ASSERT_FALSE(drawn.points.empty());
    float left = FLT_MAX, right = -FLT_MAX;
    for (const ImVec2& v : drawn.points) left = std::min(left, v.x), right = std::max(right, v.x);
    EXPECT_NEAR(left, first->x0 * zoom, 1.0f * zoom);
    // The right side has more tolerance, because the ink ends before the last letter's advance
    // does.
    EXPECT_NEAR(right, last->x1 * zoom, 1.5f * zoom);
  }
}

// The vertices one ink mark paints in a frame.
std::vector<ImVec2> painted_ink(std::vector<pdfedit::Point> stroke) {
  // No fonts are loaded, since an ink mark is lines alone. As in the other helpers, just the
  // vertices added by the mark are kept.
  std::vector<ImVec2> points;
  ui::testing::FrameHarness harness([&] {
    ImDrawList& painter = *ImGui::GetForegroundDrawList();
    const int first = painter.VtxBuffer.Size;
    const pdfedit::Mark ink{1, 1, 100, 100, pdfedit::Ink{{stroke}, {1, 0, 0}, 1.5f}};
    pdf::view::paint_mark(painter, letter_page(2), ink, {});
    points.clear();
    for (int i = first; i < painter.VtxBuffer.Size; ++i) points.push_back(painter.VtxBuffer[i].pos);
  });
  harness.run_frames(1);
  return points;
}

TEST(MarkPainting, a_pointer_resting_during_a_drawing_paints_the_same_line) {
  const std::vector<ImVec2> clean = painted_ink({{0, 0}, {40, 20}, {80, 30}});
  // The same line with a repeated start, middle and end. A segment of no length has no direction
  // for its joins, so repeats must add nothing: 7 points have to give the same vertices as 3.
  const std::vector<ImVec2> rested =
      painted_ink({{0, 0}, {0, 0}, {40, 20}, {40, 20}, {40, 20}, {80, 30}, {80, 30}});
  ASSERT_FALSE(clean.empty());
  ASSERT_EQ(rested.size(), clean.size());
  for (std::size_t i = 0; i < clean.size(); ++i) {
    EXPECT_FLOAT_EQ(rested[i].x, clean[i].x) << i;
    EXPECT_FLOAT_EQ(rested[i].y, clean[i].y) << i;
  }
  // Dropping repeats must not go so far that a stroke of one place disappears.
  EXPECT_FALSE(painted_ink({{5, 5}, {5, 5}}).empty()) << "a click without moving is a dot";
}

// The name depends on bold and italic alone: "pdf", "pdf-b", "pdf-i" and "pdf-bi". Differences in
// width between the standard fonts are made up when the run is painted, so Courier needs no family
// of its own here.
TEST(ScreenFonts, standard_fonts_share_four_families_whatever_their_metrics) {
  struct Case {
    pdfedit::FontChoice font;
    bool bold, italic;
    const char* family;
  };
  for (const Case& c : std::vector<Case>{{pdfedit::Times{}, true, false, "pdf-b"},
                                         {pdfedit::Helvetica{}, true, false, "pdf-b"},
                                         {pdfedit::Courier{}, false, false, "pdf"},
                                         {pdfedit::Courier{}, false, true, "pdf-i"},
                                         {pdfedit::Times{}, true, true, "pdf-bi"}})
    EXPECT_EQ(pdf::shell::screen_font_family(c.font, c.bold, c.italic), c.family);
}

// A file that cannot be opened gives empty bytes and no error, so the caller has to check for
// that.
base::Bytes read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return base::Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(ScreenFonts, a_registered_face_draws_in_its_own_family_from_its_second_frame) {
  // Needs the DejaVu font installed at this path. The assertion after it stops the test early with
  // a clear cause if it is absent.
  const base::Bytes dejavu = read_bytes("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_FALSE(dejavu.empty());
  // Only the first of the four faces is given, the one asked for below without bold or italic.
  const auto family = pdfedit::fonts::register_font_family(
      "Screen Fonts Test Sans",
      {pdfedit::fonts::FaceSource{dejavu}, std::nullopt, std::nullopt, std::nullopt});
  ASSERT_TRUE(family);
  const std::uint32_t face = pdfedit::fonts::family_face_for_style(*family, false, false);
  const std::string own = "pdf-e" + std::to_string(face);

  ui::testing::HarnessOptions options;
  options.add_fonts = [](ImFontAtlas& atlas) { pdf::shell::add_screen_fonts(atlas); };
  std::string drawn;
  ImFont* font = nullptr;
  ui::testing::FrameHarness harness(
      [&] {
        // Asking for the family is also what reports the face as wanted. Until the atlas holds it
        // the answer is the standard family, so the first frame still has something to draw with.
        drawn = pdf::shell::screen_font_family(pdfedit::Embedded{*family}, false, false);
        // The text is passed with the request so that its letters are known when the atlas is
        // built. Without this the Greek letter would not be baked.
        font = pdf::shell::screen_font(drawn, "Ωmega");
      },
      options);
  (void)pdf::shell::take_screen_fonts_stale();
  // The stale flag was read just before, which clears whatever earlier tests left in it, so what
  // is read after this frame comes from this frame.
  harness.run_frames(1);
  EXPECT_EQ(drawn, "pdf") << "the first frame draws in the standard family";
  EXPECT_TRUE(pdf::shell::take_screen_fonts_stale());

  // What the window does between frames when the fonts are stale.
  ImFontAtlas& atlas = *harness.io().Fonts;
  // Clearing destroys the fonts, so the pointer kept from the first frame is dead until the next
  // frame sets it again. Adding the fonts has to come after the clearing and before the build.
  atlas.Clear();
  pdf::shell::add_screen_fonts(atlas);
  ASSERT_TRUE(atlas.Build());
  harness.run_frames(1);
  EXPECT_EQ(drawn, own);
  ASSERT_TRUE(font);
  EXPECT_EQ(std::string(font->ConfigData->Name), own);
  // The lookup without fallback gives null for a letter that is not there. The plain one would
  // return a substitute glyph and hide the lack.
  EXPECT_TRUE(font->FindGlyphNoFallback(0x03A9)) << "the run's Greek letter was baked";
  EXPECT_FALSE(font->FindGlyphNoFallback(0x4E00)) << "nothing the marks did not use";
  // The second frame found its face and letters in the atlas, so it must not ask for another
  // rebuild, or the window would rebuild its fonts without end.
  EXPECT_FALSE(pdf::shell::take_screen_fonts_stale());
  const auto given = pdf::shell::faces_given_to_toolkit();
  // The face was asked for in two frames but may be handed to the toolkit once.
  EXPECT_EQ(std::count(given.begin(), given.end(), face), 1);
}

}  // namespace
