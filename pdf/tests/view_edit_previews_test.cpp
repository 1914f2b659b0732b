/*
 * Exercises the pictures shown for a page whose words were edited: a hash identifies the current
 * edits, a rebuild turns them into new PDF bytes, and a render job draws those bytes under a key
 * made from page and hash. The fixture runs the document view frame by frame and follows progress
 * through the page's preview entry, the noted render jobs and the page textures. A rebuild can
 * outlast the frame that starts it, so the tests wait for bytes or failure, then run further
 * frames before counting jobs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/tests/test_renderer.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdf/view/edit_previews.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "ui/testing/frame_harness.hpp"

namespace {

using pdf::render::RenderJob;
using pdfedit::Mark;
using pdfedit::TextEdit;

TextEdit words(std::string text) {
  TextEdit edit;
  edit.text = std::move(text);
  edit.width = 80;
  edit.height = 14;
  edit.font_size = 12;
  return edit;
}

TEST(EditHash, any_change_of_the_marks_or_the_page_moves_it) {
  const std::vector<Mark> marks = {{1, 1, 72, 700, words("Page 1")}};
  const std::uint64_t base = pdf::view::edit_hash(marks, 0);
  EXPECT_EQ(pdf::view::edit_hash(marks, 0), base);
  // The smallest change moves x from 72 to 72.001, which survives even in a float, whose
  // neighbours there are about 0.000008 apart.
  const std::vector<std::function<void(std::vector<Mark>&, std::uint64_t&)>> changes = {
      [](auto& m, auto&) { m[0].x += 0.001f; },
      [](auto& m, auto&) { std::get<TextEdit>(m[0].kind).text = "Page 2"; },
      [](auto& m, auto&) { std::get<TextEdit>(m[0].kind).bold = true; },
      [](auto& m, auto&) { m.push_back(m[0]); },
      [](auto& m, auto&) { m.clear(); },
      [](auto&, auto& source) { source = 1; },
  };
  // Each change starts from a fresh copy, so none hides behind another; a printed 0 means the
  // moved x, a 5 the source number.
  for (std::size_t n = 0; n < changes.size(); ++n) {
    std::vector<Mark> changed = marks;
    std::uint64_t source = 0;
    changes[n](changed, source);
    EXPECT_NE(pdf::view::edit_hash(changed, source), base) << n;
  }
  const std::uint64_t key = pdf::view::preview_key(3, base);
  // Previews and plain pages share page_textures, so the top bit keeps their keys apart as long as
  // page keys stay below 2^63.
  EXPECT_NE(key & (std::uint64_t{1} << 63), 0u);
  EXPECT_NE(key, pdf::view::preview_key(3, base + 1));
}

const ImVec2 previews_display{800, 900};

// The document view over one page carrying edited words, rendering on the GUI thread.
struct Previews : ::testing::Test {
  pdf::state::App app;
  pdf::state::DocumentView view;
  view_testing::FakeShell shell;
  std::vector<RenderJob> jobs;
  // The queue gets a pointer to this set, so a key inserted after SetUp still makes its render
  // fail.
  std::set<std::uint64_t> failing;
  ui::testing::FrameHarness harness{[this] { frame(); }, view_testing::sized(previews_display)};
  std::uint64_t mark_id = 0;

  void frame() {
    view_testing::central_window(previews_display,
                                 [this] { pdf::view::document_view(app, view, shell, true); });
  }

  void SetUp() override {
    auto loaded = pdf::state::load_document(
        pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(1)), std::nullopt, "t");
    ASSERT_TRUE(loaded) << loaded.error();
    app.document.emplace(std::move(loaded).value());
    app.render.render_queue = view_testing::noting_queue(&jobs, &failing);
    mark_id = *pdf::state::add_mark(*app.document, page(), 72, 700, words("Page 1"));
  }

  ~Previews() override {
    // Lets a running rebuild answer while the members that frames use still exist; the zero limit
    // leaves only the second loop of wait to matter.
    wait([] { return false; }, std::chrono::milliseconds(0));
  }

  std::uint64_t page() const { return app.document->pages[0].page_key; }
  // Null until the view has made an entry for the page. Look it up again after a frame instead of
  // keeping the pointer.
  pdf::state::EditPreview* entry() {
    auto found = app.per_document.edit_previews.find(page());
    return found == app.per_document.edit_previews.end() ? nullptr : &found->second;
  }
  // Leaves out the mark being typed in, as page_text_edits does, so the hash also changes when
  // typing starts.
  std::uint64_t hash_now() {
    return pdf::view::edit_hash(pdf::view::page_text_edits(app, page()), 0);
  }
  // Frames until `done` or the limit; then until every rebuild has answered.
  bool wait(const std::function<bool()>& done,
            std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    bool met = false;
    while (std::chrono::steady_clock::now() < end) {
      harness.run_frames(1);
      if ((met = done())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Sleeps at most 4000 times 5 ms, about 20 seconds, and leaves the result for `done`
    // unchanged.
    for (int i = 0; i < 4000 && entry() && entry()->running; ++i) {
      harness.run_frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return met;
  }
  std::size_t jobs_for(std::uint64_t key) const {
    std::size_t n = 0;
    for (const RenderJob& job : jobs) n += job.page_key == key;
    return n;
  }
  // Writes to the mark directly, so the view can learn of the move only by comparing hashes.
  void move_mark(float x) {
    for (Mark& m : app.document->marks)
      if (m.id == mark_id) m.x = x;
  }
};

TEST_F(Previews, a_page_with_edited_words_shows_its_rebuilt_picture) {
  ASSERT_TRUE(wait([&] { return entry() && entry()->bytes; }));
  // The bytes may arrive in the last frame waited for; one more gives the view its chance to queue
  // their render.
  harness.run_frames(1);
  const std::uint64_t key = pdf::view::preview_key(page(), hash_now());
  ASSERT_EQ(jobs_for(key), 1u);
  const RenderJob* job = nullptr;
  for (const RenderJob& j : jobs)
    if (j.page_key == key) job = &j;
  EXPECT_EQ(job->page_index, 0u);
  EXPECT_TRUE(base::same_bytes(job->bytes, entry()->bytes));
  EXPECT_TRUE(app.render.page_textures.contains(key));

  // The words being typed are no preview's.
  app.per_document.editing_mark = mark_id;
  harness.run_frames(1);
  EXPECT_TRUE(pdf::view::page_text_edits(app, page()).empty());
}

TEST_F(Previews, quick_edits_run_one_rebuild_at_a_time_and_show_the_last) {
  harness.run_frames(1);
  ASSERT_TRUE(entry() && entry()->running);
  for (float x : {80.0f, 90.0f, 100.0f}) {
    move_mark(x);
    harness.run_frames(1);
    // A rebuild answering here was begun for an earlier position, so its bytes must be dropped
    // while the hash already follows the newest one.
    EXPECT_EQ(entry()->hash, hash_now());
    EXPECT_FALSE(entry()->bytes);
  }
  ASSERT_TRUE(wait([&] { return entry()->bytes != nullptr; }));
  EXPECT_EQ(entry()->hash, hash_now());
  harness.run_frames(1);
  EXPECT_EQ(jobs_for(pdf::view::preview_key(page(), hash_now())), 1u);
}

TEST_F(Previews, a_failed_rebuild_keeps_the_page_picture_and_is_not_retried) {
  // Bytes the save cannot read: the previews_display parse made at loading still shows the page.
  app.document->bytes = base::share(std::string_view("not a PDF"));
  ASSERT_TRUE(wait([&] { return entry() && entry()->failed; }));
  // The edits stay the same for these frames, so nothing justifies a second attempt.
  harness.run_frames(50);
  EXPECT_TRUE(entry()->failed);
  EXPECT_FALSE(entry()->running);
  EXPECT_TRUE(app.render.page_textures.contains(page()));
}

TEST_F(Previews, a_preview_that_fails_to_render_is_not_asked_again) {
  // The key depends only on the page and its edits, so it is known before the first frame and the
  // very first render of the preview fails.
  failing.insert(pdf::view::preview_key(page(), hash_now()));
  ASSERT_TRUE(wait([&] { return entry() && entry()->bytes; }));
  harness.run_frames(100);
  // The rebuild itself succeeded; a view that asked again whenever the texture was absent would
  // push this count above one during the 100 frames.
  EXPECT_EQ(jobs_for(pdf::view::preview_key(page(), hash_now())), 1u);
  EXPECT_TRUE(app.render.page_textures.contains(page()));
}

}  // namespace
