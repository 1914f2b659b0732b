/*
 * Drives the render queue with a fake renderer whose progress the test controls, so that the order
 * of events between the asking thread and the workers is fixed rather than left to timing. A
 * request goes into the queue, a worker hands it to the renderer, and the answer waits until the
 * test takes it and, in some tests, files it as a texture. The shared record of renderer calls has
 * a gate: shutting it holds a worker inside a render while the test queues, replaces or clears
 * other jobs. A test must therefore shut the gate before the request it wants held, and wait for
 * that call before going on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <stdexcept>
#include <thread>

#include "base/gate.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/open.hpp"
#include "pdf/tests/view_fake_shell.hpp"
#include "pdf/view/document_view.hpp"
#include "pdfedit/testing/pdf_builder.hpp"
#include "platform/tests/helpers.hpp"

namespace {

using pdf::render::RenderedPage;
using pdf::render::RenderJob;
using pdf::render::RenderOwner;
using pdf::render::RenderQueue;
using pdf::render::RgbaImage;

// The zoom is kept in thousandths, the same unit the queue compares by, so calls can be matched
// exactly without float noise.
struct Call {
  std::uint64_t key;
  std::uint32_t zoom_milli;
  bool operator==(const Call&) const = default;
};

// What the fake renderer saw; the test holds the gate shut to keep the worker busy.
struct Studio {
  // Guards every other field, as the workers write them while the test reads; one condition
  // variable serves both the calls arriving and the gate opening.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Call> calls;
  std::vector<base::SharedBytes> buffers;  // of each call
  // How many more renders may finish; the worker waits at the gate while it is 0.
  long passes = std::numeric_limits<long>::max();
  int forgotten = 0;
  std::vector<std::size_t> forgotten_after;  // how many calls had been made at each forget
  std::set<std::uint64_t> throws_for;
  std::set<std::uint64_t> blank_for;

  // Only renders that have not yet passed the gate are held; one that has already taken its pass
  // still finishes.
  void shut() {
    std::lock_guard lock(mutex);
    passes = 0;
  }
  // A count lets exactly that many renders finish and then the gate is shut again, since each
  // render takes one pass. The lock is dropped before the wake-up so that woken threads can take
  // it at once.
  void let_go(long count = std::numeric_limits<long>::max()) {
    {
      std::lock_guard lock(mutex);
      passes = count;
    }
    changed.notify_all();
  }
  // Counts calls since the record was made, not since the last wait, so a test that waits twice
  // must ask for the running total. A timeout leaves only this helper, as a fatal gtest assertion
  // returns from the function it stands in.
  void wait_for_calls(std::size_t count) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return calls.size() >= count; }));
  }
  std::vector<std::uint64_t> keys() {
    std::lock_guard lock(mutex);
    std::vector<std::uint64_t> out;
    for (const auto& call : calls) out.push_back(call.key);
    return out;
  }
};

class FakeRenderer : public pdf::render::PageRenderer {
 public:
  explicit FakeRenderer(std::shared_ptr<Studio> studio) : studio_(std::move(studio)) {}
  std::optional<RgbaImage> render(const RenderJob& job) override {
    std::unique_lock lock(studio_->mutex);
    // The call is recorded before the gate, so a test can see that a render has begun while it is
    // still held.
    studio_->calls.push_back({job.page_key, pdf::render::zoom_milli(job.zoom)});
    studio_->buffers.push_back(job.bytes);
    // Each picture's pixels number the call that made it.
    const auto made_by = static_cast<std::uint8_t>(studio_->calls.size());
    studio_->changed.notify_all();
    // Waiting releases the mutex, which lets the test change the gate and lets other workers enter
    // their own renders meanwhile.
    studio_->changed.wait(lock, [&] { return studio_->passes > 0; });
    --studio_->passes;
    // Failures come after the gate, so a job that is going to fail can be held like any other and
    // uses up a pass too.
    if (studio_->throws_for.contains(job.page_key)) throw std::runtime_error("renderer aborted");
    if (studio_->blank_for.contains(job.page_key)) return std::nullopt;
    return RgbaImage{2, 1, std::vector<std::uint8_t>(8, made_by)};
  }
  void forget() override {
    std::lock_guard lock(studio_->mutex);
    ++studio_->forgotten;
    // The number of calls so far places the forget among the renders: 1 means after the first call
    // began and before the second.
    studio_->forgotten_after.push_back(studio_->calls.size());
  }

 private:
  std::shared_ptr<Studio> studio_;
};

using view_testing::FakeShell;

struct QueueTest : ::testing::Test {
  // Declared before the queue because the queue's initialiser reads it; the factory takes its own
  // shared pointer, so the record lives as long as a renderer needs it.
  std::shared_ptr<Studio> studio = std::make_shared<Studio>();
  base::SharedBytes bytes = base::share(std::string_view("%PDF-1.7"));
  RenderQueue queue = pdf::render::start_paint_worker(
      nullptr, [s = studio] { return std::make_unique<FakeRenderer>(s); });

  void request(std::uint64_t key, float zoom = 1.4f, RenderOwner owner = RenderOwner::Page,
               std::uint8_t rotation = 0) {
    // One number serves as both page index and page key, which is enough here because the fake
    // looks only at the key.
    pdf::render::request_page_render(queue, owner, bytes, key, key, rotation, zoom);
  }
  // Keeps collecting until `count` results have been kept or a few seconds pass.
  std::vector<RenderedPage> collect(std::size_t count) {
    std::vector<RenderedPage> all;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Running out of time is no failure by itself: the result is then short, and it is the
    // caller's checks on size or order that fail.
    while (all.size() < count && std::chrono::steady_clock::now() < until) {
      for (auto& page : pdf::render::take_rendered_pages(queue)) all.push_back(std::move(page));
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return all;
  }
  // The worker answers its jobs in order, so once a last job of its own has answered, everything
  // asked before it has answered too. Returns what was kept of those, the last job left out.
  std::vector<RenderedPage> settle() {
    // Far above the keys the tests use, so its answer cannot be mistaken for one of theirs.
    constexpr std::uint64_t kLast = 999'999;
    request(kLast, 1.4f, RenderOwner::Side);
    std::vector<RenderedPage> kept;
    bool answered = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!answered && std::chrono::steady_clock::now() < until) {
      for (auto& page : pdf::render::take_rendered_pages(queue)) {
        if (page.page_key == kLast)
          answered = true;
        else
          kept.push_back(std::move(page));
      }
      if (!answered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answered) << "the worker never answered its last job";
    return kept;
  }
  // Holds the worker on a first page so later requests pile up.
  void occupy_worker(std::uint64_t key = 1000) {
    // The gate must be shut before the request, or the worker could finish the page before
    // anything else is queued. Waiting for one call only proves the worker is busy when this is
    // the first render of the test.
    studio->shut();
    request(key);
    studio->wait_for_calls(1);
  }
};

std::vector<std::uint64_t> keys_of(const std::vector<RenderedPage>& pages) {
  std::vector<std::uint64_t> keys;
  for (const auto& page : pages) keys.push_back(page.page_key);
  return keys;
}

TEST_F(QueueTest, serves_the_newest_request_first) {
  occupy_worker();
  for (std::uint64_t key = 1; key <= 10; ++key) request(key);
  studio->let_go();
  auto pages = collect(11);
  // Key 1000 comes first because it was already being rendered when the others were queued; those
  // ten are then served from the newest back.
  EXPECT_EQ(studio->keys(), (std::vector<std::uint64_t>{1000, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(pages.size(), 11u);
  // Taking an answer also removes its request from the books, so nothing is left once all eleven
  // are in.
  EXPECT_TRUE(queue.requested.empty());
}

TEST_F(QueueTest, a_zoom_change_below_a_thousandth_makes_no_new_job) {
  occupy_worker();
  request(1, 1.4f);
  request(1, 1.4001f);
  {
    // The worker uses the same job list, so even a look at its size needs the queue's lock.
    std::lock_guard lock(queue.shared->queue_lock);
    // Zooms 1.4 and 1.4001 both come to 1400 thousandths, so the second request counts as the one
    // already waiting.
    EXPECT_EQ(queue.shared->queue.size(), 1u);
  }
  studio->let_go();
  collect(2);
  EXPECT_EQ(studio->keys(), (std::vector<std::uint64_t>{1000, 1}));
}

TEST_F(QueueTest, a_newer_zoom_replaces_the_queued_job) {
  occupy_worker();
  request(1, 1.4f);
  request(1, 1.75f);
  studio->let_go();
  auto pages = collect(2);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].page_key, 1u);
  EXPECT_EQ(pdf::render::zoom_milli(pages[1].zoom), 1750u);
  std::lock_guard lock(studio->mutex);
  EXPECT_EQ(studio->calls.back(), (Call{1, 1750}));
  // One call for the page that held the worker and one for page 1: the job at 1.4 left the queue
  // undrawn.
  EXPECT_EQ(studio->calls.size(), 2u);
}

TEST_F(QueueTest, the_result_of_a_superseded_render_is_dropped_and_the_new_request_stays) {
  studio->shut();
  request(1, 1.4f);
  studio->wait_for_calls(1);
  // The 1.4 job is already with the renderer and cannot be taken back, so this adds a second job
  // and makes the first one's answer out of date.
  request(1, 1.75f);
  studio->let_go(1);  // the 1.4 render finishes; the 1.75 one waits at the gate
  studio->wait_for_calls(2);
  // The worker answered the 1.4 job before it began the 1.75 one, which waits at the gate.
  EXPECT_TRUE(pdf::render::take_rendered_pages(queue).empty())
      << "the 1.4 picture must not be filed";
  ASSERT_TRUE(queue.requested.contains({RenderOwner::Page, 1}));
  // Dropping the old answer must not strike out the newer request for the same page, or its
  // picture would be dropped in turn when it came.
  EXPECT_EQ(queue.requested.at({RenderOwner::Page, 1}).zoom_milli, 1750u);
  studio->let_go();
  auto pages = collect(1);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pdf::render::zoom_milli(pages[0].zoom), 1750u);
}

TEST_F(QueueTest, jobs_of_pages_no_longer_kept_are_skipped_and_can_be_asked_again) {
  occupy_worker();
  request(1);
  request(2);
  request(3, 1.4f, RenderOwner::Side);
  // Key 1000 is in the kept set because its picture, still being drawn, is expected among the
  // results. Only requests of the named owner are weighed, which is why key 3 survives without
  // being listed.
  pdf::render::retain_requested_pages(queue, RenderOwner::Page, {1000, 2});
  studio->let_go();
  auto pages = collect(3);
  EXPECT_EQ(studio->keys(), (std::vector<std::uint64_t>{1000, 3, 2}))
      << "page 1 is skipped; a thumbnail is rendered although nothing keeps it";
  EXPECT_EQ(keys_of(pages), (std::vector<std::uint64_t>{1000, 3, 2}));
  // Skipping page 1 must also have removed its request; otherwise this one would look like a
  // repeat and no job would be made.
  request(1);
  EXPECT_EQ(keys_of(collect(1)), (std::vector<std::uint64_t>{1}));
}

TEST_F(QueueTest, results_arriving_after_a_clear_make_no_texture) {
  occupy_worker(1);
  request(2);
  // Two things are cleared at once: page 2 is still queued and never reaches the renderer, while
  // page 1 is being drawn and has its answer dropped when it arrives.
  pdf::render::clear_render_queue(queue);
  studio->let_go();
  auto pages = settle();
  EXPECT_TRUE(pages.empty());
  EXPECT_EQ(studio->keys(), (std::vector<std::uint64_t>{1, 999'999})) << "page 2 was cleared";
  FakeShell shell;
  pdf::render::PageTextures textures;
  pdf::render::file_rendered_pages(std::move(pages), {&textures, nullptr, nullptr}, shell);
  EXPECT_TRUE(textures.empty());
  EXPECT_EQ(shell.made, 0);
}

// Keeps the first pixel of each texture, which names the render call that made it.
class PixelShell : public FakeShell {
 public:
  ImTextureID create_texture(int width, int height, std::span<const std::uint8_t> pixels) override {
    ImTextureID texture = FakeShell::create_texture(width, height, pixels);
    // An empty span has no first byte to read, so it is noted as 0, a number no render call has,
    // since they count from 1.
    made_by[texture] = pixels.empty() ? 0 : pixels[0];
    return texture;
  }
  std::map<ImTextureID, std::uint8_t> made_by;
};

// Page keys start at 1 in every document: a picture of the first document's page 1 that was
// still rendering when the second came must not be shown as the second's page 1.
TEST(RenderGeneration, a_late_picture_of_the_previous_document_never_becomes_the_next_ones) {
  platform::tests::TempDir folder;
  const std::filesystem::path first = folder / "First.pdf";
  const std::filesystem::path second = folder / "Second.pdf";
  ASSERT_FALSE(platform::write_file_atomically(
      first, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2))));
  ASSERT_FALSE(platform::write_file_atomically(
      second, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(3))));
  struct Case {
    const char* name;
    std::function<void(pdf::state::App&)> switch_document;
  };
  // Both ways of changing the bytes under the view are tried: a different file takes the place of
  // the open one, or the same document object gets new bytes and its pictures are dropped by a
  // separate call.
  const Case cases[] = {
      {"another file opened",
       [&](pdf::state::App& app) {
         pdf::state::open_file(app, second);
         pdf::state::take_opened_file(app, true);
       }},
      {"the server's new bytes of the same file",
       [](pdf::state::App& app) {
         ASSERT_TRUE(pdf::state::replace_document_bytes(
             *app.document, pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2))));
         pdf::state::drop_page_pictures(app);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto studio = std::make_shared<Studio>();
    // Stands before the app, which holds only a pointer to it, so that it is destroyed after the
    // app.
    PixelShell shell;
    pdf::state::App app;
    app.desktop.shell = &shell;
    app.render.render_queue = pdf::render::start_paint_worker(
        nullptr, [studio] { return std::make_unique<FakeRenderer>(studio); });
    // Reads the document's bytes anew at each call, so the second request carries those of the new
    // document although its key, zoom and rotation are the same.
    auto ask_for_page_1 = [&] {
      pdf::render::request_page_render(*app.render.render_queue, RenderOwner::Page,
                                       app.document->bytes, 0, 1, 0, 1.4f);
    };
    pdf::state::open_file(app, first);
    pdf::state::take_opened_file(app, true);
    ASSERT_TRUE(app.document);
    studio->shut();
    ask_for_page_1();
    studio->wait_for_calls(1);  // the first document's page 1 is rendering

    c.switch_document(app);
    ASSERT_TRUE(app.document);
    ask_for_page_1();  // same key, zoom and turn: only the generation tells them apart
    studio->let_go();
    studio->wait_for_calls(2);
    // Tries for about a second, 500 rounds of 2 ms. The late answer may be collected in an earlier
    // round than the right one, so the loop ends on the texture and not on the first answer.
    for (int i = 0; i < 500 && !app.render.page_textures.contains(1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      pdf::view::collect_rendered_pages(app, shell);
    }
    ASSERT_TRUE(app.render.page_textures.contains(1));
    // The pixel value leads from the texture on show back to the render call behind it: 1 would be
    // the first document's, 2 the new one's.
    const std::uint8_t call = shell.made_by.at(app.render.page_textures.at(1).texture);
    std::lock_guard lock(studio->mutex);
    ASSERT_EQ(call, 2) << "the picture came from the first document's render";
    ASSERT_GE(studio->buffers.size(), 2u);
    EXPECT_EQ(studio->buffers[1], app.document->bytes);
    EXPECT_EQ(shell.made, 1) << "the late picture made no texture at all";
    // The discarded answer must not be booked as a failure either, or page 1 of the new document
    // would be marked as one that cannot be drawn.
    EXPECT_TRUE(app.document->failed_pages.empty());
  }
}

TEST_F(QueueTest, a_render_that_aborts_or_gives_nothing_is_reported_as_failed) {
  studio->throws_for = {1};
  studio->blank_for = {2};
  request(1);
  request(2);
  request(3);
  auto pages = collect(3);
  ASSERT_EQ(pages.size(), 3u);
  // Collected by key, because the order of answers depends on how many requests were queued before
  // the worker took its first.
  std::map<std::uint64_t, bool> has_image;
  for (const auto& page : pages) has_image[page.page_key] = page.image.has_value();
  EXPECT_EQ(has_image, (std::map<std::uint64_t, bool>{{1, false}, {2, false}, {3, true}}));
  EXPECT_TRUE(queue.requested.empty()) << "no request may stay loading for ever";
  std::lock_guard lock(studio->mutex);
  // Only the thrown exception leads to a forget; the render that merely returned nothing does not.
  EXPECT_EQ(studio->forgotten, 1) << "an aborted render starts the next job from a fresh parse";
}

// A closed document's parse and bytes stay on the worker no longer than the page it is drawing.
TEST_F(QueueTest, a_forgotten_document_is_let_go_before_the_next_page_is_drawn) {
  occupy_worker();
  pdf::render::forget_document(queue);
  request(2);
  studio->let_go();
  settle();
  std::lock_guard lock(studio->mutex);
  // The forget was asked for during call 1, so a count of 1 shows it ran before page 2 was begun;
  // 2 would mean that page was drawn with the old document still held.
  EXPECT_EQ(studio->forgotten_after, (std::vector<std::size_t>{1}));
}

TEST_F(QueueTest, a_forget_with_nothing_to_draw_after_it_still_happens) {
  // No render follows, so the request itself has to wake the idle worker.
  pdf::render::forget_document(queue, pdf::render::FreedMemory::give_back);
  pdf::render::forget_document(queue);  // the memory asked back stays asked for
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    {
      std::lock_guard lock(studio->mutex);
      // Checks for at least one rather than an exact number, since two requests close together may
      // be met by a single forget.
      if (studio->forgotten > 0) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the worker never forgot";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(queue.shared->queue_lock);
  EXPECT_FALSE(queue.shared->forget.has_value());
}

// The open reads the rest of the file once page 1's picture is done with; a job that ends any
// other way must not leave that reading waiting out its patience.
TEST_F(QueueTest, whoever_waits_for_a_picture_goes_on_however_its_job_ends) {
  enum class End { drawn, failed, cleared, replaced, not_kept };
  for (End end : {End::drawn, End::failed, End::cleared, End::replaced, End::not_kept}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The worker held on a page of its own, so that the waited-for job stays queued.
    const std::size_t calls = studio->keys().size();
    studio->shut();
    request(1000 + static_cast<std::uint64_t>(end));
    studio->wait_for_calls(calls + 1);
    if (end == End::failed) studio->throws_for.insert(1);
    // The token travels with the job, and the gate opens once the job lets go of it; the test
    // keeps only the gate.
    auto [gate, token] = base::Gate::with_token();
    pdf::render::request_page_render(queue, RenderOwner::Page, bytes, 1, 1, 0, 1.4f,
                                     std::move(token));
    EXPECT_FALSE(gate->wait_for(std::chrono::milliseconds(0))) << "let go before it ended";
    if (end == End::cleared) pdf::render::clear_render_queue(queue);
    // The replacing request brings no token of its own, so the gate can open only because the old
    // job was dropped.
    if (end == End::replaced) request(1, 2.0f);
    if (end == End::not_kept) pdf::render::retain_requested_pages(queue, RenderOwner::Page, {});
    // Clearing and replacing take the job out of the queue on the spot, while the worker is still
    // held. For the other endings the gate is checked only after the worker has been let go.
    if (end == End::cleared || end == End::replaced)
      EXPECT_TRUE(gate->wait_for(std::chrono::milliseconds(0))) << "a dropped job holds it";
    studio->let_go();
    EXPECT_TRUE(gate->wait_for(std::chrono::seconds(5)));
    // Empties the queue and its answers, so that nothing from this round is still about when the
    // next one starts.
    settle();
    studio->throws_for.clear();
  }
}

// The program's queue has up to a worker a core: one at first, more as jobs wait for them, each
// renderer its own, every job answered once, and a forget reaching every renderer before the
// memory is given back.
TEST(RenderQueue, several_workers_answer_every_job_once_and_all_forget) {
  auto studio = std::make_shared<Studio>();
  // Atomic because each renderer is made on its own worker's thread. Like the record above, it is
  // declared before the queue, as the factory refers to both by reference.
  std::atomic<int> renderers{0};
  auto queue = pdf::render::start_paint_worker(
      nullptr,
      [&] {
        ++renderers;
        return std::make_unique<FakeRenderer>(studio);
      },
      true, 4);
  ASSERT_EQ(queue.workers.size(), 1u) << "the first page waits for one thread, not four";
  // Each worker held inside a render, so that all four have made their renderer.
  studio->shut();
  const base::SharedBytes bytes = base::share(std::string_view("%PDF-1.7"));
  for (std::uint64_t key = 1; key <= 4; ++key)
    pdf::render::request_page_render(queue, RenderOwner::Side, bytes, key, key, 0, 0.5f);
  // With the gate shut no render can finish, so a fourth call is possible only with four workers
  // inside the renderer at the same time.
  studio->wait_for_calls(4);
  EXPECT_EQ(renderers.load(), 4);
  EXPECT_EQ(queue.workers.size(), 4u);
  for (std::uint64_t key = 5; key <= 60; ++key)
    pdf::render::request_page_render(queue, RenderOwner::Side, bytes, key, key, 0, 0.5f);
  studio->let_go();
  // A multiset, so that a job answered twice shows as a count of 2 instead of vanishing among the
  // keys.
  std::multiset<std::uint64_t> answered;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (answered.size() < 60 && std::chrono::steady_clock::now() < until) {
    for (auto& page : pdf::render::take_rendered_pages(queue)) answered.insert(page.page_key);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(answered.size(), 60u);
  for (std::uint64_t key = 1; key <= 60; ++key) EXPECT_EQ(answered.count(key), 1u) << key;

  pdf::render::forget_document(queue, pdf::render::FreedMemory::give_back);
  // Waits on the request and not on the number of forgets, because it is cleared only when the
  // last worker has done its part.
  for (;;) {
    {
      std::lock_guard lock(queue.shared->queue_lock);
      if (!queue.shared->forget) break;
    }
    ASSERT_LT(std::chrono::steady_clock::now(), until + std::chrono::seconds(5))
        << "a worker never forgot";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::lock_guard lock(studio->mutex);
  EXPECT_EQ(studio->forgotten, 4) << "each renderer forgets once, the last clears the request";
}

TEST(RenderQueue, without_a_thread_forgets_at_once) {
  auto studio = std::make_shared<Studio>();
  auto queue = pdf::render::start_paint_worker(
      nullptr, [studio] { return std::make_unique<FakeRenderer>(studio); }, false);
  pdf::render::forget_document(queue);
  // Read without the lock or any waiting: with threads turned off, the forget has run by the time
  // the call returns.
  EXPECT_EQ(studio->forgotten, 1);
}

TEST(RenderQueue, without_a_thread_renders_at_request_time) {
  auto studio = std::make_shared<Studio>();
  auto queue = pdf::render::start_paint_worker(
      nullptr, [studio] { return std::make_unique<FakeRenderer>(studio); }, false);
  pdf::render::request_page_render(queue, RenderOwner::Manage, base::share(std::string_view("x")),
                                   0, 4, 1, 0.5f);
  // The picture was made inside the request, so one take is enough and needs no polling.
  auto pages = pdf::render::take_rendered_pages(queue);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].rotation, 1);
  EXPECT_EQ(pages[0].owner, RenderOwner::Manage);
}

TEST(RenderQueue, files_pictures_by_owner_and_releases_what_they_replace) {
  FakeShell shell;
  pdf::render::PageTextures pages;
  pdf::render::TurnedTextures thumbnails;
  auto picture = [](std::uint64_t key, RenderOwner owner, float zoom = 1) {
    return RenderedPage{RgbaImage{1, 1, {1, 2, 3, 4}}, key, zoom, owner, 1};
  };
  std::vector<RenderedPage> first;
  first.push_back(picture(7, RenderOwner::Page, 1.4f));
  first.push_back(picture(7, RenderOwner::Side));
  first.push_back(picture(8, RenderOwner::Manage));
  // A result without an image makes no texture; its key is returned instead, so the caller can
  // mark the page as failed.
  first.push_back(RenderedPage{std::nullopt, 9, 1, RenderOwner::Page, 0});
  auto failed =
      pdf::render::file_rendered_pages(std::move(first), {&pages, &thumbnails, nullptr}, shell);
  EXPECT_EQ(failed, (std::vector<std::uint64_t>{9}));
  ASSERT_TRUE(pages.contains(7));
  EXPECT_EQ(pages.at(7).zoom, 1.4f);
  EXPECT_EQ(pages.at(7).rotation, 1);
  EXPECT_TRUE(thumbnails.contains(7));
  // Two of the three pictures have a place to go, pages and thumbnails. The third one's target is
  // null, and keeping its texture would leave it with no owner to release it.
  EXPECT_EQ(shell.live.size(), 2u) << "the manage-pages view is closed: its picture is released";

  ImTextureID old = pages.at(7).texture;
  std::vector<RenderedPage> second;
  second.push_back(picture(7, RenderOwner::Page, 2));
  pdf::render::file_rendered_pages(std::move(second), {&pages, &thumbnails, nullptr}, shell);
  EXPECT_NE(pages.at(7).texture, old);
  // Still two: the new texture for key 7 came in and the one it replaced was released.
  EXPECT_EQ(shell.live.size(), 2u);

  // An empty keep set releases every page texture, and with the thumbnails gone as well no texture
  // may be left alive.
  pdf::render::release_page_textures_except(pages, {}, shell);
  pdf::render::release_textures(thumbnails, shell);
  EXPECT_TRUE(shell.live.empty());
}

TEST(RenderQueue, zoom_identity_is_a_saturated_thousandth) {
  struct Case {
    float zoom;
    std::uint32_t milli;
  };
  // Anything below zero and NaN come to 0, and what is too large stops at the highest value. The
  // limits are needed because converting a float outside the target's range to an unsigned integer
  // is undefined in C++.
  const Case cases[] = {
      {1.4f, 1400},
      {1.4001f, 1400},
      {1.75f, 1750},
      {0.0004f, 0},
      {-2.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {1e10f, std::numeric_limits<std::uint32_t>::max()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<std::uint32_t>::max()}};
  for (const auto& c : cases) EXPECT_EQ(pdf::render::zoom_milli(c.zoom), c.milli) << c.zoom;
}

TEST(RenderQueue, a_quarter_turn_puts_the_top_left_pixel_top_right) {
  // 3 wide, 2 high; each pixel's first byte numbers it row by row.
  RgbaImage image{3, 2, {}};
  for (std::uint8_t i = 0; i < 6; ++i) image.pixels.insert(image.pixels.end(), {i, 0, 0, 255});
  auto turned = pdf::render::turn_clockwise(image, 1);
  ASSERT_EQ(turned.width, 2);
  ASSERT_EQ(turned.height, 3);
  std::vector<std::uint8_t> order;
  for (std::size_t p = 0; p < 6; ++p) order.push_back(turned.pixels[p * 4]);
  // The left column read upwards becomes the top row: 3 then 0, followed by 4, 1 and 5, 2.
  EXPECT_EQ(order, (std::vector<std::uint8_t>{3, 0, 4, 1, 5, 2}));
  // Turns count modulo four: 5 acts as 1, 4 changes nothing, and 3 followed by 1 comes back to the
  // start.
  EXPECT_EQ(pdf::render::turn_clockwise(image, 5), turned);
  EXPECT_EQ(pdf::render::turn_clockwise(image, 4), image);
  EXPECT_EQ(pdf::render::turn_clockwise(pdf::render::turn_clockwise(image, 3), 1), image);
}

}  // namespace
