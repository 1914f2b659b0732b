#include "pdf/render/mupdf_renderer.hpp"

#include "base/pool.hpp"

namespace pdf::render {

std::optional<RgbaImage> MupdfPageRenderer::render(const RenderJob& job) {
  if (!context_) {
    auto context = pdfedit::mupdf::Context::create();
    if (!context) return std::nullopt;
    context_.emplace(std::move(*context));
  }
  // The same buffer, not equal bytes: a document is parsed once per change of its bytes.
  if (!bytes_ || bytes_ != job.bytes) {
    document_.reset();
    bytes_ = job.bytes;
    if (job.bytes) {
      auto opened = pdfedit::mupdf::Document::open(*context_, job.bytes);
      if (opened) document_.emplace(std::move(*opened));
    }
  }
  if (!document_ || job.page_index >= static_cast<std::uint64_t>(document_->page_count()))
    return std::nullopt;
  pdfedit::mupdf::RenderOptions options;
  options.scale = job.zoom;
  options.draw_field_values = true;
  auto drawn = document_->render_page(static_cast<int>(job.page_index), options);
  if (!drawn || drawn->diagnostics.errors > 0) return std::nullopt;
  RgbaImage& image = drawn->image;
  const auto expected = static_cast<std::size_t>(image.width) * image.height * 4;
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) return std::nullopt;
  if ((job.rotation & 3u) == 0) return std::move(image);
  return turn_clockwise(image, job.rotation);
}

void MupdfPageRenderer::forget() {
  document_.reset();
  bytes_.reset();
  // What the store kept of the document would otherwise stay until it is full.
  if (context_) pdfedit::mupdf::empty_store(*context_);
}

std::unique_ptr<PageRenderer> make_mupdf_renderer() {
  return std::make_unique<MupdfPageRenderer>();
}

std::size_t paint_workers() {
  // A store full of decoded pictures each, beside the parse; the document is not known yet.
  return base::pool_workers(base::kMostWorkers, pdfedit::mupdf::kStoreBytes);
}

RenderQueue start_mupdf_paint_workers(std::function<void()> repaint) {
  return start_paint_worker(std::move(repaint), make_mupdf_renderer, true, paint_workers());
}

}  // namespace pdf::render
