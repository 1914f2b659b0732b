#include "pdf/render/render_queue.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <system_error>
#include <utility>

#include "pdf/shell/run_loop.hpp"
#include "platform/memory.hpp"

namespace pdf::render {

namespace {

// Stands in when the renderer itself could not be made: every page then fails visibly instead
// of waiting for ever.
class NoRenderer : public PageRenderer {
 public:
  std::optional<RgbaImage> render(const RenderJob&) override { return std::nullopt; }
  void forget() override {}
};

// `round` is the last round of forgetting this worker did.
void forget_if_asked(RenderShared& shared, PageRenderer& renderer, std::uint64_t& round) {
  std::optional<FreedMemory> freed;
  {
    std::lock_guard lock(shared.queue_lock);
    if (!shared.forget || round == shared.forget_round) return;
    round = shared.forget_round;
  }
  renderer.forget();
  {
    std::lock_guard lock(shared.queue_lock);
    // A round asked again meanwhile is done again.
    if (round != shared.forget_round || ++shared.forgot_in_round < shared.workers) return;
    freed = std::exchange(shared.forget, std::nullopt);
  }
  // Once every renderer has let go, so the memory is free to give.
  if (freed == FreedMemory::give_back) platform::give_freed_memory_back();
}

// Serves the stack until it is empty. False when nobody collects results any more.
bool serve_jobs(RenderShared& shared, PageRenderer& renderer, base::Sender<RenderedPage>& results,
                const std::function<void()>& repaint, std::uint64_t& forgot_round) {
  bool busy = false;  // counted in `shared.busy`
  const auto idle = [&] {
    std::lock_guard lock(shared.queue_lock);
    if (std::exchange(busy, false)) --shared.busy;
  };
  for (;;) {
    forget_if_asked(shared, renderer, forgot_round);
    std::optional<RenderJob> job;
    {
      std::lock_guard lock(shared.queue_lock);
      if (std::exchange(busy, false)) --shared.busy;
      if (shared.queue.empty()) return true;
      job = std::move(shared.queue.back());
      shared.queue.pop_back();
      ++shared.busy;
      busy = true;
    }
    if (job->owner != RenderOwner::Side) {
      std::lock_guard lock(shared.wanted_lock);
      if (!shared.wanted.contains(RenderKey{job->owner, job->page_key})) continue;
    }
    std::optional<RgbaImage> image;
    try {
      image = renderer.render(*job);
    } catch (...) {
      // Whatever it kept may be broken; the next job parses afresh.
      renderer.forget();
      image.reset();
    }
    // Every job answers, also one that ended with no picture: otherwise its request would stay in
    // flight and the page would wait for ever.
    RenderedPage page{std::move(image), job->page_key, job->zoom,
                      job->owner,       job->rotation, job->generation};
    if (!results.send(std::move(page))) {
      idle();
      return false;
    }
    if (repaint) repaint();
    // Whoever waits for this job's end goes on only now: the open's reading of the rest of the
    // file waits for page 1, and woken before the window it took the core the picture needed.
    job.reset();
  }
}

void paint_worker(base::Receiver<Wake> wake, base::Sender<RenderedPage> results,
                  std::shared_ptr<RenderShared> shared, RendererFactory factory,
                  std::function<void()> repaint) {
  std::unique_ptr<PageRenderer> renderer;
  std::uint64_t forgot_round = 0;
  while (wake.recv()) {
    if (!renderer) {
      if (factory) renderer = factory();
      if (!renderer) renderer = std::make_unique<NoRenderer>();
    }
    if (!serve_jobs(*shared, *renderer, results, repaint, forgot_round)) return;
  }
}

void free_texture(pdf::shell::Shell& shell, ImTextureID texture) {
  if (texture) shell.free_texture(texture);
}

}  // namespace

const char* owner_name(RenderOwner owner) {
  switch (owner) {
    case RenderOwner::Page:
      return "Page";
    case RenderOwner::Side:
      return "Side";
    case RenderOwner::Manage:
      return "Manage";
  }
  return "Page";
}

RgbaImage turn_clockwise(const RgbaImage& image, unsigned quarter_turns) {
  RgbaImage turned = image;
  for (unsigned turn = 0; turn < (quarter_turns & 3u); ++turn) {
    const RgbaImage& from = turned;
    RgbaImage to{from.height, from.width, std::vector<std::uint8_t>(from.pixels.size())};
    const auto w = static_cast<std::size_t>(from.width);
    const auto h = static_cast<std::size_t>(from.height);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) {
        // Row y, column x goes to row x, column h - 1 - y of an h-wide image.
        std::memcpy(&to.pixels[(x * h + (h - 1 - y)) * 4], &from.pixels[(y * w + x) * 4], 4);
      }
    }
    turned = std::move(to);
  }
  return turned;
}

std::uint32_t zoom_milli(float zoom) {
  double milli = std::round(static_cast<double>(zoom) * 1000.0);
  if (!(milli > 0)) return 0;
  constexpr double most = std::numeric_limits<std::uint32_t>::max();
  if (milli >= most) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(milli);
}

RenderQueue& RenderQueue::operator=(RenderQueue&& other) noexcept {
  if (this != &other) {
    stop();
    wakes = std::move(other.wakes);
    results = std::move(other.results);
    shared = std::move(other.shared);
    requested = std::move(other.requested);
    generation = other.generation;
    inline_renderer = std::move(other.inline_renderer);
    inline_results = std::move(other.inline_results);
    inline_forgot_round = other.inline_forgot_round;
    workers = std::move(other.workers);
    factory = std::move(other.factory);
    repaint = std::move(other.repaint);
    worker_results = std::move(other.worker_results);
    most_workers = std::exchange(other.most_workers, 0);
  }
  return *this;
}

RenderQueue::~RenderQueue() { stop(); }

void RenderQueue::stop() {
  if (shared) {
    std::lock_guard lock(shared->queue_lock);
    shared->queue.clear();
  }
  // Closing both ends lets each worker finish its current page and end.
  wakes.clear();
  worker_results.reset();
  most_workers = 0;
  results.reset();
  for (std::thread& worker : workers)
    if (worker.joinable()) worker.join();
  workers.clear();
  inline_results.reset();
  inline_renderer.reset();
}

namespace {

// One more worker serving the queue's stack; false when no thread could be made, beside others
// that serve.
bool start_one_worker(RenderQueue& queue) {
  auto [wake_tx, wake_rx] = base::channel<Wake>();
  try {
    queue.workers.emplace_back(paint_worker, std::move(wake_rx), *queue.worker_results,
                               queue.shared, queue.factory, queue.repaint);
  } catch (const std::system_error&) {
    if (queue.workers.empty()) throw;
    return false;
  }
  {
    // Counted before its first wake, the only way it comes to forget: a forget round under way
    // then waits for it too, and its fresh renderer forgetting once is harmless.
    std::lock_guard lock(queue.shared->queue_lock);
    ++queue.shared->workers;
  }
  queue.wakes.push_back(std::move(wake_tx));
  return true;
}

}  // namespace

RenderQueue start_paint_worker(std::function<void()> repaint, RendererFactory renderer,
                               bool threaded, std::size_t workers) {
  RenderQueue queue;
  queue.shared = std::make_shared<RenderShared>();
  auto [results_tx, results_rx] = base::channel<RenderedPage>();
  queue.results.emplace(std::move(results_rx));
  if (!threaded) {
    if (renderer) queue.inline_renderer = renderer();
    if (!queue.inline_renderer) queue.inline_renderer = std::make_unique<NoRenderer>();
    queue.inline_results.emplace(std::move(results_tx));
    return queue;
  }
  queue.shared->workers = 0;
  queue.factory = std::move(renderer);
  queue.repaint = std::move(repaint);
  queue.worker_results.emplace(std::move(results_tx));
  queue.most_workers = std::max<std::size_t>(workers, 1);
  start_one_worker(queue);
  return queue;
}

void request_page_render(RenderQueue& queue, RenderOwner owner, base::SharedBytes bytes,
                         std::uint64_t page_index, std::uint64_t page_key, std::uint8_t rotation,
                         float zoom, std::shared_ptr<const void> held_until_done) {
  const RenderKey key{owner, page_key};
  const InFlight wanted{rotation, zoom_milli(zoom)};
  auto it = queue.requested.find(key);
  if (it != queue.requested.end() && it->second == wanted) return;
  std::size_t waiting = 0;
  std::size_t idle = 0;
  queue.requested[key] = wanted;
  if (owner != RenderOwner::Side) {
    std::lock_guard lock(queue.shared->wanted_lock);
    queue.shared->wanted.insert(key);
  }
  {
    std::lock_guard lock(queue.shared->queue_lock);
    std::erase_if(queue.shared->queue, [&](const RenderJob& job) {
      return job.owner == owner && job.page_key == page_key;
    });
    queue.shared->queue.push_back(RenderJob{page_index, page_key, std::move(bytes), zoom, rotation,
                                            owner, queue.generation, std::move(held_until_done)});
    waiting = queue.shared->queue.size();
    idle = queue.shared->workers - std::min(queue.shared->busy, queue.shared->workers);
  }
  // More jobs wait than there are idle workers to take them: one more starts, if it may.
  if (waiting > idle && queue.workers.size() < queue.most_workers && !start_one_worker(queue))
    queue.most_workers = queue.workers.size();  // fewer serve as well, only slower
  if (!queue.wakes.empty()) {
    for (auto& wake : queue.wakes) wake.send(Wake{});
  } else if (queue.inline_renderer && queue.inline_results) {
    serve_jobs(*queue.shared, *queue.inline_renderer, *queue.inline_results, nullptr,
               queue.inline_forgot_round);
  }
}

void retain_requested_pages(RenderQueue& queue, RenderOwner owner,
                            const std::vector<std::uint64_t>& keep) {
  const std::set<std::uint64_t> kept(keep.begin(), keep.end());
  auto forgotten = [&](const RenderKey& key) {
    return key.owner == owner && !kept.contains(key.page_key);
  };
  {
    std::lock_guard lock(queue.shared->wanted_lock);
    std::erase_if(queue.shared->wanted, forgotten);
  }
  std::erase_if(queue.requested, [&](const auto& entry) { return forgotten(entry.first); });
}

void clear_render_queue(RenderQueue& queue) {
  if (queue.shared) {
    {
      std::lock_guard lock(queue.shared->queue_lock);
      queue.shared->queue.clear();
    }
    std::lock_guard lock(queue.shared->wanted_lock);
    queue.shared->wanted.clear();
  }
  queue.requested.clear();
  ++queue.generation;
  if (queue.results) {
    while (queue.results->try_recv()) {
    }
  }
}

void forget_document(RenderQueue& queue, FreedMemory freed) {
  if (!queue.shared) return;
  {
    std::lock_guard lock(queue.shared->queue_lock);
    // Memory asked back once stays asked for until the workers get to it.
    if (queue.shared->forget != FreedMemory::give_back) queue.shared->forget = freed;
    ++queue.shared->forget_round;
    queue.shared->forgot_in_round = 0;
  }
  if (!queue.wakes.empty()) {
    for (auto& wake : queue.wakes) wake.send(Wake{});
  } else if (queue.inline_renderer) {
    forget_if_asked(*queue.shared, *queue.inline_renderer, queue.inline_forgot_round);
  }
}

std::vector<RenderedPage> take_rendered_pages(RenderQueue& queue) {
  std::vector<RenderedPage> kept;
  if (!queue.results) return kept;
  while (auto page = queue.results->try_recv()) {
    if (page->generation != queue.generation) continue;
    auto it = queue.requested.find(RenderKey{page->owner, page->page_key});
    if (it == queue.requested.end() ||
        it->second != InFlight{page->rotation, zoom_milli(page->zoom)})
      continue;
    queue.requested.erase(it);
    kept.push_back(std::move(*page));
  }
  return kept;
}

std::vector<std::uint64_t> file_rendered_pages(std::vector<RenderedPage> pages,
                                               const TextureStores& stores,
                                               pdf::shell::Shell& shell) {
  std::vector<std::uint64_t> failed;
  for (RenderedPage& page : pages) {
    ImTextureID texture = nullptr;
    if (page.image) {
      texture = shell.create_texture(page.image->width, page.image->height,
                                     std::span<const std::uint8_t>(page.image->pixels));
    }
    if (!texture) {
      // A picture the toolkit cannot hold is as unshowable as one that did not render.
      failed.push_back(page.page_key);
      continue;
    }
    switch (page.owner) {
      case RenderOwner::Page:
        if (!stores.pages) {
          free_texture(shell, texture);
          break;
        }
        if (auto old = stores.pages->find(page.page_key); old != stores.pages->end())
          free_texture(shell, old->second.texture);
        (*stores.pages)[page.page_key] =
            PageTexture{page.zoom, page.rotation, texture, page.image->width, page.image->height};
        break;
      case RenderOwner::Side:
      case RenderOwner::Manage: {
        TurnedTextures* store = page.owner == RenderOwner::Side ? stores.thumbnails : stores.manage;
        if (!store) {
          free_texture(shell, texture);
          break;
        }
        if (auto old = store->find(page.page_key); old != store->end())
          free_texture(shell, old->second.texture);
        (*store)[page.page_key] = TurnedTexture{page.rotation, texture};
        break;
      }
    }
  }
  return failed;
}

void release_page_textures_except(PageTextures& textures, const std::vector<std::uint64_t>& keep,
                                  pdf::shell::Shell& shell) {
  const std::set<std::uint64_t> kept(keep.begin(), keep.end());
  std::erase_if(textures, [&](const auto& entry) {
    if (kept.contains(entry.first)) return false;
    free_texture(shell, entry.second.texture);
    return true;
  });
}

void release_textures(PageTextures& textures, pdf::shell::Shell& shell) {
  for (auto& [key, entry] : textures) free_texture(shell, entry.texture);
  textures.clear();
}

void release_textures(TurnedTextures& textures, pdf::shell::Shell& shell) {
  for (auto& [key, entry] : textures) free_texture(shell, entry.texture);
  textures.clear();
}

}  // namespace pdf::render
