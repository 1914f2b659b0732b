#pragma once

// A page renderer for frame tests: a one-pixel picture at once, every job noted (without its
// bytes' ownership kept past the test), and no picture for the page keys in `failing`.

#include <memory>
#include <set>
#include <vector>

#include "pdf/render/render_queue.hpp"

namespace view_testing {

struct NotingRenderer : pdf::render::PageRenderer {
  std::vector<pdf::render::RenderJob>* jobs;
  const std::set<std::uint64_t>* failing;
  NotingRenderer(std::vector<pdf::render::RenderJob>* seen, const std::set<std::uint64_t>* fail)
      : jobs(seen), failing(fail) {}
  std::optional<pdf::render::RgbaImage> render(const pdf::render::RenderJob& job) override {
    jobs->push_back(job);
    if (failing->contains(job.page_key)) return std::nullopt;
    return pdf::render::RgbaImage{1, 1, {255, 255, 255, 255}};
  }
  void forget() override {}
};

// A queue that renders inside each request, on the calling thread.
inline pdf::render::RenderQueue noting_queue(std::vector<pdf::render::RenderJob>* jobs,
                                             const std::set<std::uint64_t>* failing) {
  return pdf::render::start_paint_worker(
      nullptr, [jobs, failing] { return std::make_unique<NotingRenderer>(jobs, failing); }, false);
}

}  // namespace view_testing
