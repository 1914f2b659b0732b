#pragma once

// Page pictures are rendered on worker threads (one, or a few serving the same requests), never
// on the GUI thread. Views ask the queue
// for a page at a scale and a quarter turn; once per frame the GUI thread collects what has
// arrived, turns it into textures and files them by the view that asked. Built for scrolling:
// the newest request is served first, a request nobody wants any more is skipped, one already
// in flight is not repeated, and a result for a request that has since changed is dropped.
// Page keys start at 1 again in every document, so each job and result also carries the
// generation of the queue it was asked of: every clear (a new document, new bytes) starts the
// next one, and a late result of an earlier generation is never filed under the new document.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/bytes.hpp"
#include "base/channel.hpp"
#include "pdfedit/model/rgba_image.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::render {

// Which view a request serves; each owner has its own texture store.
enum class RenderOwner : std::uint8_t { Page, Side, Manage };

const char* owner_name(RenderOwner owner);

// 8-bit RGBA, colour premultiplied by alpha, rows packed from the top.
using pdfedit::RgbaImage;

// Turns an image clockwise: one turn takes row y, column x of a W x H image to row x, column
// H - 1 - y of the H x W result. Only the low two bits of `quarter_turns` count.
RgbaImage turn_clockwise(const RgbaImage& image, unsigned quarter_turns);

struct RenderJob {
  std::uint64_t page_index = 0;  // in `bytes`
  std::uint64_t page_key = 0;
  base::SharedBytes bytes;
  float zoom = 1;             // device pixels per PDF point
  std::uint8_t rotation = 0;  // clockwise quarter turns; the low two bits count
  RenderOwner owner = RenderOwner::Page;
  std::uint64_t generation = 0;
  // Let go once the job is drawn or dropped: whoever waits for this picture then goes on.
  std::shared_ptr<const void> held_until_done;
};

struct RenderedPage {
  std::optional<RgbaImage> image;  // absent: the page could not be rendered
  std::uint64_t page_key = 0;
  float zoom = 1;
  RenderOwner owner = RenderOwner::Page;
  std::uint8_t rotation = 0;
  std::uint64_t generation = 0;  // the job's
};

// The scale's identity: two zooms are the same picture when these are equal.
std::uint32_t zoom_milli(float zoom);

// Lives on the worker thread, made there, so it may keep a parsed document between jobs.
class PageRenderer {
 public:
  virtual ~PageRenderer() = default;
  // The picture, or none when the page cannot be shown as it should be.
  virtual std::optional<RgbaImage> render(const RenderJob& job) = 0;
  // Drops whatever was kept; the next job starts from a fresh parse.
  virtual void forget() = 0;
};

using RendererFactory = std::function<std::unique_ptr<PageRenderer>()>;

struct RenderKey {
  RenderOwner owner = RenderOwner::Page;
  std::uint64_t page_key = 0;
  auto operator<=>(const RenderKey&) const = default;
  bool operator==(const RenderKey&) const = default;
};

struct InFlight {
  std::uint8_t rotation = 0;
  std::uint32_t zoom_milli = 0;
  bool operator==(const InFlight&) const = default;
};

// What the allocator does with the memory a forgotten document leaves free.
enum class FreedMemory : std::uint8_t { keep, give_back };

// Shared between the GUI thread and the workers; each half has its own lock, never both held.
struct RenderShared {
  std::mutex queue_lock;
  std::vector<RenderJob> queue;  // a stack: the workers take the newest
  // Every worker's renderer is to forget its document before its next job: each forgets once
  // per round, and the last of a round clears `forget` (and gives the memory back if asked).
  std::optional<FreedMemory> forget;
  std::uint64_t forget_round = 0;
  std::size_t forgot_in_round = 0;
  std::size_t workers = 1;
  std::size_t busy = 0;  // workers between taking a job and handing its result on
  std::mutex wanted_lock;
  std::set<RenderKey> wanted;  // Page and Manage requests still shown; Side is never entered
};

struct Wake {};

// The application's handle to the renderer; the workers live as long as the queue.
struct RenderQueue {
  std::vector<base::Sender<Wake>> wakes;  // one a worker
  std::optional<base::Receiver<RenderedPage>> results;
  std::shared_ptr<RenderShared> shared;
  std::map<RenderKey, InFlight> requested;  // GUI thread only
  std::uint64_t generation = 0;             // GUI thread only; `clear_render_queue` moves it on

  // Without a worker thread, jobs are rendered inside `request_page_render`.
  std::unique_ptr<PageRenderer> inline_renderer;
  std::optional<base::Sender<RenderedPage>> inline_results;
  std::uint64_t inline_forgot_round = 0;
  std::vector<std::thread> workers;
  // What a further worker is started with, while fewer than `most_workers` run: one serves the
  // first page, and the others start once requests wait for them (`request_page_render`).
  RendererFactory factory;
  std::function<void()> repaint;
  std::optional<base::Sender<RenderedPage>> worker_results;
  std::size_t most_workers = 0;

  RenderQueue() = default;
  RenderQueue(RenderQueue&&) noexcept = default;
  RenderQueue& operator=(RenderQueue&& other) noexcept;
  ~RenderQueue();

 private:
  void stop();
};

// `repaint` is called on a worker thread after each result, so the GUI runs a frame to collect
// it. `threaded` false renders on the caller's thread at request time; otherwise up to `workers`
// threads, each with a renderer of its own, serve the requests: one at first, and another each
// time a request finds more jobs waiting than there are workers, so that a document's first
// page does not wait for the making of every thread.
RenderQueue start_paint_worker(std::function<void()> repaint, RendererFactory renderer,
                               bool threaded = true, std::size_t workers = 1);

// Asks for a picture and returns at once.
void request_page_render(RenderQueue& queue, RenderOwner owner, base::SharedBytes bytes,
                         std::uint64_t page_index, std::uint64_t page_key, std::uint8_t rotation,
                         float zoom, std::shared_ptr<const void> held_until_done = {});

// Forgets one owner's requests whose key is not in `keep`.
void retain_requested_pages(RenderQueue& queue, RenderOwner owner,
                            const std::vector<std::uint64_t>& keep);

// Forgets everything queued, wanted, in flight and arrived, and starts a new generation: a
// render still running then delivers nothing. Called whenever the document or its bytes change.
void clear_render_queue(RenderQueue& queue);

// Has the renderer let go of the document it parsed, and what MuPDF keeps of it, before it
// renders anything else; with `FreedMemory::give_back` the allocator then returns its free
// memory to the system. For when the document goes: its bytes would otherwise be held until
// the next one is rendered.
void forget_document(RenderQueue& queue, FreedMemory freed = FreedMemory::keep);

// The results that arrived and still match a request in flight, in arrival order; each removes
// its request. Results of superseded or forgotten requests, and of an earlier generation, are
// dropped.
std::vector<RenderedPage> take_rendered_pages(RenderQueue& queue);

// Texture stores filled by `file_rendered_pages`.
struct PageTexture {
  float zoom = 0;
  std::uint8_t rotation = 0;
  ImTextureID texture = nullptr;
  int width = 0;  // pixels; 0 when not known
  int height = 0;
  bool operator==(const PageTexture&) const = default;
};

struct TurnedTexture {
  std::uint8_t rotation = 0;
  ImTextureID texture = nullptr;
  bool operator==(const TurnedTexture&) const = default;
};

using PageTextures = std::map<std::uint64_t, PageTexture>;
using TurnedTextures = std::map<std::uint64_t, TurnedTexture>;

struct TextureStores {
  PageTextures* pages = nullptr;
  TurnedTextures* thumbnails = nullptr;
  TurnedTextures* manage = nullptr;  // null while the manage-pages view is closed
};

// Uploads the images as textures into their owner's store, releasing any texture they replace;
// returns the keys of the pages that could not be rendered, for the document's failed pages.
std::vector<std::uint64_t> file_rendered_pages(std::vector<RenderedPage> pages,
                                               const TextureStores& stores,
                                               pdf::shell::Shell& shell);

// Releases the textures of the page store whose key is not in `keep`.
void release_page_textures_except(PageTextures& textures, const std::vector<std::uint64_t>& keep,
                                  pdf::shell::Shell& shell);

// Empties a store, releasing every texture in it.
void release_textures(PageTextures& textures, pdf::shell::Shell& shell);
void release_textures(TurnedTextures& textures, pdf::shell::Shell& shell);

}  // namespace pdf::render
