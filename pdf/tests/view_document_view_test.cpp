/*
 * Drives the document view frame by frame without a real window and checks scrolling, zoom, page
 * pictures and the page navigator. Tests put a wish into the shared state, such as a scroll
 * request, a zoom or a pending offset, and run a frame; the view acts on it and writes back the
 * visible pages, the current page and the reading place, which the tests then read. Pictures come
 * from a render queue that most tests run on the calling thread, so that they are there within the
 * frame, while two tests use a real worker thread and poll for the result. The last tests check
 * the typed-page rules and the notice bar without a document.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <thread>

#include "pdf/render/mupdf_renderer.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/notice_bar.hpp"
#include "pdf/view/page_navigator.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

namespace {

using pdf::render::RenderJob;
using pdf::render::RgbaImage;

// Tiny pictures at once, counting what was asked; some pages never render.
struct CountingRenderer : pdf::render::PageRenderer {
  // Belongs to the fixture, not to the renderer, because the queue owns the renderer and the tests
  // still need to read and clear the list between frames.
  std::vector<RenderJob>* jobs;
  std::set<std::uint64_t> failing;
  CountingRenderer(std::vector<RenderJob>* seen, std::set<std::uint64_t> fail)
      : jobs(seen), failing(std::move(fail)) {}
  std::optional<RgbaImage> render(const RenderJob& job) override {
    // Noted before the failure check, so attempts at failing pages count too. The null keeps the
    // list from holding on to what the job pointed at.
    jobs->push_back(
        RenderJob{job.page_index, job.page_key, nullptr, job.zoom, job.rotation, job.owner});
    if (failing.contains(job.page_key)) return std::nullopt;
    return RgbaImage{1, 1, {255, 255, 255, 255}};
  }
  void forget() override {}
};

const ImVec2 view_display{1000, 800};

struct ViewTest : ::testing::Test {
  pdf::state::App app;
  pdf::state::DocumentView view;
  view_testing::FakeShell shell;
  std::vector<RenderJob> jobs;
  bool hand_tool = true;
  // Declared after everything its frame callback uses, so it is destroyed before them.
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(view_display)};

  void frame() {
    view_testing::central_window(view_display,
                                 [this] { pdf::view::document_view(app, view, shell, hand_tool); });
  }

  // `failing` names page positions whose pictures never render.
  void open(int pages, std::set<std::size_t> failing_positions = {}) {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(pages)), std::nullopt, "test");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    std::set<std::uint64_t> failing;
    // Positions become page keys here, since jobs name pages by key. key_of reads the document, so
    // this has to follow the emplace above.
    for (std::size_t position : failing_positions) failing.insert(key_of(position));
    app.render.render_queue = pdf::render::start_paint_worker(
        nullptr, [this, failing] { return std::make_unique<CountingRenderer>(&jobs, failing); },
        false);
  }

  std::uint64_t key_of(std::size_t index) const { return app.document->pages[index].page_key; }

  std::vector<std::size_t> visible() const {
    std::vector<std::size_t> out;
    for (const auto& page : view.visible_pages) out.push_back(page.index);
    return out;
  }

  // The pointer goes into view.visible_pages, which a frame fills anew, so it has to be asked for
  // again after each one. Null means that the page is not in view.
  const pdf::render::VisiblePage* shown(std::size_t index) const {
    for (const auto& page : view.visible_pages)
      if (page.index == index) return &page;
    return nullptr;
  }

  void scroll_to(std::size_t position) {
    app.per_document.scroll_request = pdf::state::ScrollRequest{position, std::nullopt};
    harness.run_frames(1);
  }
};

TEST_F(ViewTest, a_scroll_request_brings_the_page_to_the_top_and_long_jumps_are_remembered) {
  open(30);
  harness.run_frames(1);
  EXPECT_EQ(app.per_document.current_page, 0u);
  EXPECT_EQ(visible().front(), 0u);

  scroll_to(9);
  ASSERT_TRUE(shown(9));
  EXPECT_NEAR(shown(9)->rect.y, view.view_origin.y, 0.5f);
  EXPECT_EQ(app.per_document.current_page, 9u);
  // jump_back holds the page that was left, here 0. The later step from 9 to 10 must leave it at 0
  // and not overwrite it with 9.
  EXPECT_EQ(view.jump_back, 0u) << "a jump of nine pages";

  scroll_to(10);
  EXPECT_EQ(app.per_document.current_page, 10u);
  EXPECT_EQ(view.jump_back, 0u) << "a move to the next page records nothing";
  EXPECT_FALSE(app.per_document.scroll_request) << "requests are taken";
}

TEST_F(ViewTest, a_scroll_to_a_point_centres_that_part_of_the_page) {
  open(10);
  // At zoom 1 a point of the page is one pixel. The middle of the rect is 100 + 20 / 2 = 110
  // points above the foot, so on a page 792 points tall it lies 682 pixels below the top edge.
  view.zoom = 1.0f;
  harness.run_frames(1);
  // 50 x 20 points near the foot of page 6; the page's y axis points up.
  app.per_document.scroll_request = pdf::state::ScrollRequest{5, pdfedit::Rect{100, 100, 50, 20}};
  harness.run_frames(1);
  const auto* page = shown(5);
  ASSERT_TRUE(page);
  // The pages fit the width, so only the height can move.
  const float centre_y = page->rect.y + (792 - 110);
  EXPECT_NEAR(centre_y, view.viewport_rect.y + view.viewport_rect.height * 0.5f, 1.0f);
}

TEST_F(ViewTest, pictures_are_kept_for_two_pages_either_side_of_the_visible_ones) {
  open(30);
  view.zoom = 0.35f;  // three pages fill the height
  harness.run_frames(1);
  // A picture of a far page from earlier scrolling.
  const ImTextureID far = shell.create_texture(1, 1, {});
  // Stored with the zoom and rotation now in use, so the picture is not out of date and only its
  // distance from the view can be the reason to release it.
  app.render.page_textures[key_of(19)] = pdf::render::PageTexture{0.35f, 0, far};

  scroll_to(9);
  harness.run_frames(1);
  ASSERT_EQ(visible(), (std::vector<std::size_t>{9, 10, 11}));
  std::set<std::uint64_t> kept;
  for (const auto& [key, texture] : app.render.page_textures) kept.insert(key);
  for (std::uint64_t key : kept) {
    // Keys rise with page order in a freshly loaded file, so a range of keys stands for a range of
    // pages: 9 - 2 = 7 up to 11 + 2 = 13.
    EXPECT_GE(key, key_of(7));
    EXPECT_LE(key, key_of(13));
  }
  EXPECT_TRUE(kept.contains(key_of(9)) && kept.contains(key_of(11)));
  // Dropping the map entry is not enough; the shell has to be told to free the texture as well.
  EXPECT_FALSE(shell.is_live(far)) << "the texture of page 20 is released";
}

// The queue without a thread renders at each request, so the jobs are in the order asked; the
// worker takes the newest first, so the last asked is drawn first.
TEST_F(ViewTest, the_pages_next_to_the_view_are_drawn_before_a_flip_needs_them) {
  struct Case {
    std::size_t from, to;
    std::vector<std::size_t> ahead;  // nearest first
    std::vector<std::size_t> behind;
  };
  // The side the view is moving towards comes first. Going from 0 down to 9 draws 12 and 13 before
  // 8 and 7; coming up from 20 draws 8 and 7 before 12 and 13.
  const Case cases[] = {{0, 9, {12, 13}, {8, 7}}, {20, 9, {8, 7}, {12, 13}}};
  for (const Case& c : cases) {
    open(30);
    // Clears the zoom, scroll place and jump history left by the case before, which would
    // otherwise affect the direction taken as "ahead".
    view = {};
    view.zoom = 0.35f;  // three pages fill the height
    scroll_to(c.from);
    // Settles the view at the start page. From 0 the pictures kept are those of 0 to 4, from 20
    // those of 18 to 24, so none of 7 to 13 is there yet and the jump has to ask for all seven.
    harness.run_frames(1);
    jobs.clear();
    scroll_to(c.to);
    ASSERT_EQ(visible(), (std::vector<std::size_t>{9, 10, 11}));
    std::vector<std::size_t> served;  // last asked first
    // Read backwards to turn the order of asking into the order in which a worker would draw, with
    // each job's key turned back into a page position.
    for (auto job = jobs.rbegin(); job != jobs.rend(); ++job)
      for (std::size_t i = 0; i < 30; ++i)
        if (key_of(i) == job->page_key) served.push_back(i);
    ASSERT_EQ(served.size(), 7u) << "the visible pages and two either side, each once";
    // Compared as a set, because the order among the visible pages themselves is left open.
    EXPECT_EQ(std::set<std::size_t>(served.begin(), served.begin() + 3),
              (std::set<std::size_t>{9, 10, 11}))
        << "the visible pages first";
    EXPECT_EQ(std::vector<std::size_t>(served.begin() + 3, served.begin() + 5), c.ahead)
        << "from " << c.from;
    EXPECT_EQ(std::vector<std::size_t>(served.begin() + 5, served.end()), c.behind)
        << "from " << c.from;
    for (std::size_t index = 7; index <= 13; ++index)
      EXPECT_TRUE(app.render.page_textures.contains(key_of(index))) << index;
  }
}

TEST_F(ViewTest, a_page_that_failed_shows_its_failure_and_is_not_asked_for_again) {
  open(3, {1});
  const std::uint64_t failing = key_of(1);
  view.zoom = 0.3f;
  harness.run_frames(1);
  // The failure is kept in the document under the page's key, and that record is what stops later
  // frames from asking again.
  EXPECT_TRUE(app.document->failed_pages.contains(failing));
  // Counts the failed attempt too, since the renderer notes a job before refusing it. A retry in
  // any of the next three frames would raise the number.
  const auto asked = jobs.size();
  harness.run_frames(3);
  EXPECT_EQ(jobs.size(), asked) << "pictures in place and the failed page not asked for again";
}

TEST_F(ViewTest, pages_turned_by_the_view_are_as_wide_as_they_were_tall) {
  open(2);
  view.zoom = 0.5f;
  harness.run_frames(1);
  // A copy, because the frame after the turn replaces the list that shown() points into.
  const auto upright = shown(0)->rect;
  ASSERT_TRUE(app.render.page_textures.contains(key_of(0)));
  EXPECT_EQ(app.render.page_textures.at(key_of(0)).rotation, 0);

  app.document->view_turns = 1;
  // Leaves only the jobs asked for after the turn. The picture in place has rotation 0 and no
  // longer fits, so a new one with rotation 1 is asked for and arrives in the same frame.
  jobs.clear();
  harness.run_frames(1);
  ASSERT_TRUE(shown(0));
  EXPECT_FLOAT_EQ(shown(0)->rect.width, upright.height);
  EXPECT_FLOAT_EQ(shown(0)->rect.height, upright.width);
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.front().rotation, 1);
  EXPECT_EQ(app.render.page_textures.at(key_of(0)).rotation, 1);
}

TEST_F(ViewTest, a_ctrl_wheel_zoom_keeps_the_point_under_the_pointer) {
  open(10);
  view.zoom = 1.0f;
  harness.run_frames(1);
  scroll_to(2);
  harness.io().KeyCtrl = true;
  harness.run_frames(1);
  const auto* page = shown(2);
  ASSERT_TRUE(page);
  // The pointer is put on the middle of the page, so "the point under the pointer" can be checked
  // later as the middle of the page's new rect.
  const ImVec2 pointer{page->rect.x + page->rect.width * 0.5f,
                       page->rect.y + page->rect.height * 0.5f};
  harness.io().MousePos = pointer;
  // Lets the pointer position take effect before the wheel turns.
  harness.run_frames(1);

  harness.io().MouseWheel = 1;
  harness.run_frames(1);
  EXPECT_FLOAT_EQ(view.zoom, 1.1f);
  // Asked for again after the zoom frame. The page has grown by a tenth, so its corner has moved
  // while its middle must not have.
  page = shown(2);
  ASSERT_TRUE(page);
  EXPECT_NEAR(page->rect.x + page->rect.width * 0.5f, pointer.x, 0.5f);
  EXPECT_NEAR(page->rect.y + page->rect.height * 0.5f, pointer.y, 0.5f);

  // Outside the view the wheel does not zoom; at the largest zoom it stays.
  harness.io().MousePos = {view_display.x + 50, 10};
  // Ctrl is still held and x is 1050 on a display 1000 wide, so only the pointer's place can stop
  // this zoom.
  harness.io().MouseWheel = 1;
  harness.run_frames(1);
  EXPECT_FLOAT_EQ(view.zoom, 1.1f);
  harness.io().MousePos = pointer;
  view.zoom = 3.0f;
  harness.run_frames(1);
  harness.io().MouseWheel = 1;
  harness.run_frames(1);
  EXPECT_FLOAT_EQ(view.zoom, 3.0f);
  // A zoom that doesn't change must not leave a scroll correction behind, or the next frame would
  // move the page.
  EXPECT_FALSE(view.pending_scroll_offset);
}

// Each change of layout leaves the page being read at the top, part-way down as it was.
TEST_F(ViewTest, a_change_of_layout_keeps_the_page_being_read_at_the_top) {
  struct Case {
    const char* change;
    // A std::function and not a function pointer, because the fit cases capture the fixture.
    std::function<void(pdf::state::DocumentView&, pdf::state::Document&)> apply;
  };
  // The cases run in this order on one view and one document, so each change lands on the layout
  // left by those before it. The two cover page cases, for example, both happen while two pages
  // are shown side by side.
  const std::vector<Case> cases = {
      {"two pages on", [](auto& v, auto&) { v.two_pages = true; }},
      {"cover page on", [](auto& v, auto&) { v.cover_page = true; }},
      {"cover page off", [](auto& v, auto&) { v.cover_page = false; }},
      {"fit page", [this](auto&, auto&) { pdf::view::fit_zoom(app, view, true); }},
      {"two pages off", [](auto& v, auto&) { v.two_pages = false; }},
      {"fit width", [this](auto&, auto&) { pdf::view::fit_zoom(app, view, false); }},
      {"zoom in", [](auto& v, auto&) { v.zoom = 1.8f; }},
      {"turn right", [](auto&, auto& d) { d.view_turns = 1; }},
      {"a page before it removed", [](auto&, auto& d) { d.pages.erase(d.pages.begin() + 3); }},
  };
  open(300);
  harness.run_frames(1);
  scroll_to(254);
  // Held as a key, because the last case removes an earlier page and shifts the position from 254
  // to 253.
  const std::uint64_t reading = key_of(254);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    ASSERT_TRUE(view.reading_place);
    ASSERT_EQ(view.reading_place->page_key, reading);
    const std::size_t before = static_cast<std::size_t>(
        std::find_if(app.document->pages.begin(), app.document->pages.end(),
                     [&](const auto& e) { return e.page_key == reading; }) -
        app.document->pages.begin());
    // A third of the way down the page when it changes.
    const float fraction = 1.0f / 3.0f;
    const auto* page = shown(before);
    ASSERT_TRUE(page);
    // Turns a place on the display into a scroll offset. With the page's top 40 pixels above the
    // view's origin and a scroll of 5000, the page starts at 4960; a third of a height of 900
    // makes the offset 5260.
    view.pending_scroll_offset =
        pdf::render::Point{view.scroll.x, page->rect.y - view.view_origin.y + view.scroll.y +
                                              page->rect.height * fraction};
    // The offset needs a frame of its own, so that the view has recorded this reading place before
    // the layout changes.
    harness.run_frames(1);
    c.apply(view, *app.document);
    harness.run_frames(1);
    const auto found = std::find_if(app.document->pages.begin(), app.document->pages.end(),
                                    [&](const auto& e) { return e.page_key == reading; });
    // Both numbers in the check below are unsigned, so a current page after this one would wrap
    // round to a huge difference and fail as well.
    const auto now = static_cast<std::size_t>(found - app.document->pages.begin());
    EXPECT_EQ(view.reading_place->page_key, reading);
    // In a row of two the navigator counts the left-hand page.
    EXPECT_LE(now - app.per_document.current_page, 1u);
    page = shown(now);
    ASSERT_TRUE(page);
    // The view's top edge is where its scroll offset counts from.
    EXPECT_NEAR(view.view_origin.y, page->rect.y + page->rect.height * fraction, 1.0f);
    // A page wider than the view, as a large zoom can make it, cannot have both edges inside, so
    // the sideways check is left out for it.
    if (page->rect.width <= view.viewport_rect.width) {
      EXPECT_GE(page->rect.x, view.viewport_rect.x - 1) << "the page is in view sideways";
      EXPECT_LE(page->rect.right(), view.viewport_rect.right() + 1);
    }
  }
}

TEST_F(ViewTest, the_hand_drags_the_pages_along) {
  open(10);
  view.zoom = 1.0f;
  harness.run_frames(1);
  scroll_to(3);
  // Copied before the drag. Moving the pointer from y 400 to 280 has to take the page's top up by
  // the same 120 pixels.
  const float top = shown(3)->rect.y;
  const ImVec2 from{500, 400};
  harness.press_at(from);
  harness.press_at({from.x, from.y - 120});  // still held, moved up
  harness.press_at({from.x, from.y - 120});  // the gathered movement is applied
  harness.release();
  ASSERT_TRUE(shown(3));
  EXPECT_NEAR(shown(3)->rect.y, top - 120, 0.5f);
}

TEST_F(ViewTest, the_navigator_moves_by_requests) {
  open(40);
  harness.run_frames(2);
  const auto* prev = ui::find_widget("Prev");
  ASSERT_TRUE(prev);
  EXPECT_FALSE(prev->enabled) << "on the first page";
  ASSERT_TRUE(harness.click_widget("Next"));
  // The click only leaves a scroll request; this frame is the one that carries it out.
  harness.run_frames(1);
  EXPECT_EQ(app.per_document.current_page, 1u);

  // Going to the first page and then to the last makes one long jump, which is what brings up the
  // button. Its label counts from 1, so page 0 appears as "page 1".
  scroll_to(0);
  scroll_to(39);
  harness.run_frames(1);
  ASSERT_FALSE(ui::find_widget("Next")->enabled) << "on the last page";
  ASSERT_TRUE(harness.click_widget("Back to page 1"));
  harness.run_frames(1);
  EXPECT_EQ(app.per_document.current_page, 0u);
  // Once used, the way back gives place to a way forward to the page just left.
  EXPECT_FALSE(ui::find_widget("Back to page 1"));
  ASSERT_TRUE(harness.click_widget("Forward to page 40"));
  harness.run_frames(1);
  EXPECT_EQ(app.per_document.current_page, 39u);
}

TEST_F(ViewTest, the_page_box_takes_digits_and_goes_there_on_enter) {
  open(40);
  harness.run_frames(2);
  ASSERT_TRUE(harness.click_widget("Page box", ui::WidgetRole::text_field));
  const int backspace = ui::testing::key_code(ImGuiKey_Backspace);
  harness.press_key(backspace);
  // This file has no page labels, so the box drops the letter and keeps "12", which Enter takes as
  // position 11.
  harness.type_text("1a2");
  EXPECT_EQ(view.page_box_text, "12");
  harness.press_key(ui::testing::key_code(ImGuiKey_Enter));
  harness.run_frames(1);
  // An empty optional means that nobody is typing. Enter and Escape both clear it, but only Enter
  // moves.
  EXPECT_FALSE(view.page_box_text);
  EXPECT_EQ(app.per_document.current_page, 11u);

  ASSERT_TRUE(harness.click_widget("Page box", ui::WidgetRole::text_field));
  harness.type_text("3");
  harness.press_key(ui::testing::key_code(ImGuiKey_Escape));
  harness.run_frames(1);
  EXPECT_FALSE(view.page_box_text);
  EXPECT_EQ(app.per_document.current_page, 11u) << "Escape does not move";
}

TEST_F(ViewTest, a_real_render_arrives_without_the_frame_waiting) {
  auto loaded = pdf::state::load_document(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3)), std::nullopt, "real");
  ASSERT_TRUE(loaded);
  app.document.emplace(std::move(loaded).value());
  // No queue was set up here, so this first frame has to start one by itself.
  harness.run_frames(1);
  ASSERT_TRUE(app.render.render_queue) << "the view starts the worker";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The worker can't put a picture into the map by itself: a frame has to collect it, so the wait
  // keeps running frames.
  while (!app.render.page_textures.contains(key_of(0)) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    harness.run_frames(1);
  }
  ASSERT_TRUE(app.render.page_textures.contains(key_of(0)));
  // Compared in whole thousandths, 1.4 as 1400, so that float rounding plays no part.
  EXPECT_EQ(pdf::render::zoom_milli(app.render.page_textures.at(key_of(0)).zoom), 1400u);
  EXPECT_TRUE(app.document->failed_pages.empty());
}

// The real renderer behind a gate the test opens: frames that went on while it was shut were
// not waiting for pictures.
struct GatedRenderer : pdf::render::PageRenderer {
  // Shared by the test and the renderer through a shared_ptr, as the worker may still hold it when
  // the test lets go. The mutex guards `open`; the counter and the flag are atomic because both
  // threads use them without the lock.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> rendered{0};
    std::atomic<bool> on_frame_thread{false};
    // Set when the gate is made, so the gate has to be made on the thread that runs the frames.
    std::thread::id frame_thread = std::this_thread::get_id();
  };
  std::unique_ptr<pdf::render::PageRenderer> inner = pdf::render::make_mupdf_renderer();
  std::shared_ptr<Gate> gate;
  explicit GatedRenderer(std::shared_ptr<Gate> g) : gate(std::move(g)) {}
  std::optional<RgbaImage> render(const RenderJob& job) override {
    if (std::this_thread::get_id() == gate->frame_thread) gate->on_frame_thread = true;
    {
      // The lock ends with this block, before the page is rendered, so the test can take the mutex
      // while a picture is being made. The condition is checked before waiting, so a gate opened
      // earlier lets the job straight through.
      std::unique_lock lock(gate->mutex);
      // Bounded only so that a broken frame cannot hang the suite.
      gate->opened.wait_for(lock, std::chrono::seconds(20), [&] { return gate->open; });
    }
    auto picture = inner->render(job);
    // Raised only after the picture is finished, so a zero means that none has been made, not that
    // none was asked for.
    ++gate->rendered;
    return picture;
  }
  void forget() override { inner->forget(); }
};

TEST_F(ViewTest, scrolling_a_long_file_keeps_frames_coming_while_pages_render) {
  std::ifstream in(pdfedit::testing::corpus_file("pdflatex-geotopo_GeoTopo-komprimiert.pdf"),
                   std::ios::binary);
  auto loaded = pdf::state::load_document(base::Bytes(std::istreambuf_iterator<char>(in), {}),
                                          std::nullopt, "geotopo");
  ASSERT_TRUE(loaded);
  app.document.emplace(std::move(loaded).value());
  auto gate = std::make_shared<GatedRenderer::Gate>();
  app.render.render_queue = pdf::render::start_paint_worker(
      nullptr, [gate] { return std::make_unique<GatedRenderer>(gate); });
  harness.run_frames(1);
  // 120 frames of 150 pixels each ask for 18000 pixels of scrolling in all, far enough to pass the
  // tenth page while the gate is shut.
  for (int frame = 0; frame < 120; ++frame) {
    view.pending_scroll_delta = {0, -150};
    harness.run_frames(1);
  }
  EXPECT_GT(app.per_document.current_page, 10u);
  // The frame only queues and collects: it scrolled on with no picture made yet.
  EXPECT_EQ(gate->rendered, 0);
  {
    std::lock_guard lock(gate->mutex);
    // Changed under the lock, so it can't fall between the renderer's check of the condition and
    // its sleep, where the wake-up would be lost.
    gate->open = true;
  }
  gate->opened.notify_all();
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (app.render.page_textures.empty() && std::chrono::steady_clock::now() < give_up) {
    harness.run_frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(app.render.page_textures.empty());
  EXPECT_FALSE(gate->on_frame_thread);
}

TEST(PageNavigator, commits_typed_pages_by_label_or_number) {
  const pdf::view::PageLabels none;
  // Labels are tried before numbers and without regard to case: "II" gives position 1, and "2"
  // gives position 4, the page labelled 2, not the second page. "7" matches no label, so it is
  // read as a number and held to the last page.
  const pdf::view::PageLabels roman{{"i", "ii", "iii", "1", "2"}};
  // Here "+3" is itself a label and gives position 1. Without labels the same text is read as the
  // number 3 and gives position 2.
  const pdf::view::PageLabels plus{{"a", "+3", "c", "d"}};
  struct Case {
    const char* typed;
    const pdf::view::PageLabels* labels;
    std::size_t count;
    std::optional<std::size_t> page;
  };
  // Typed numbers count from 1 and results from 0, so "12" gives 11. Numbers out of range move to
  // the nearest page: "0" to the first, "99" to position 39 of 40. Text that is no page number
  // gives nothing, and so does one too long to fit an integer, which is not moved to the last
  // page.
  const Case cases[] = {
      {"12", &none, 40, 11},
      {"0", &none, 40, 0},
      {"99", &none, 40, 39},
      {" 7 ", &none, 40, 6},
      {"+3", &none, 40, 2},
      {"-3", &none, 40, std::nullopt},
      {"+", &none, 40, std::nullopt},
      {"", &none, 40, std::nullopt},
      {"5", &none, 0, std::nullopt},
      {"99999999999999999999", &none, 40, std::nullopt},
      {"II", &roman, 5, 1},
      {"2", &roman, 5, 4},
      {"7", &roman, 5, 4},
      {"+3", &plus, 4, 1},
      {"x", &roman, 5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pdf::view::page_for_typed_text(c.typed, *c.labels, c.count), c.page) << c.typed;
  // The flag says whether letters may stay, as they must when the pages have labels that can be
  // typed.
  EXPECT_EQ(pdf::view::page_box_filter("1a2", false), "12");
  EXPECT_EQ(pdf::view::page_box_filter("1a2", true), "1a2");
  EXPECT_FLOAT_EQ(pdf::view::page_box_width(none, 1000), 40);
  EXPECT_FLOAT_EQ(pdf::view::page_box_width(pdf::view::PageLabels{{"Anhang 12"}}, 5), 80);
  // Position 3 shows its label "1" when there are labels, and otherwise its number counted from 1,
  // which is 4.
  EXPECT_EQ(pdf::view::page_display_name(3, roman), "1");
  EXPECT_EQ(pdf::view::page_display_name(3, none), "4");
}

TEST(NoticeBar, a_click_on_dismiss_removes_the_notice) {
  // Owned by the test and declared before the harness, whose callback refers to it. The panel
  // dismisses a notice by emptying this optional.
  std::optional<std::string> notice = "This image has no white background to remove.";
  ui::testing::FrameHarness harness([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({800, 60});
    ImGui::Begin("notice", nullptr, ImGuiWindowFlags_NoDecoration);
    pdf::view::notice_panel(notice);
    ImGui::End();
  });
  harness.run_frames(1);
  notice = "Copied";
  harness.run_frames(1);
  ASSERT_TRUE(harness.click_widget("Dismiss"));
  EXPECT_FALSE(notice);
  // The widget list tells what the last frame drew, so the bar is gone from it only after another
  // frame.
  harness.run_frames(1);
  EXPECT_FALSE(ui::find_widget("Dismiss")) << "no notice, no bar";
}

}  // namespace
