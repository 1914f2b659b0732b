#pragma once

// The page renderer of the render worker, on MuPDF. It keeps the parsed document while jobs
// render the same bytes buffer and parses again when the buffer changes.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

#include "base/bytes.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdfedit/mupdf/context.hpp"
#include "pdfedit/mupdf/document.hpp"

namespace pdf::render {

class MupdfPageRenderer : public PageRenderer {
 public:
  // A page MuPDF reported errors for while drawing it counts as not rendered: its picture may
  // be missing parts without showing it.
  std::optional<RgbaImage> render(const RenderJob& job) override;
  // Also empties MuPDF's store of what the document left there.
  void forget() override;
  // The context it draws with, once it has drawn.
  pdfedit::mupdf::Context* context() { return context_ ? &*context_ : nullptr; }

 private:
  // Declared before the document, which refers to it and must go first.
  std::optional<pdfedit::mupdf::Context> context_;
  base::SharedBytes bytes_;
  std::optional<pdfedit::mupdf::Document> document_;
};

// For `start_paint_worker`: each call makes a renderer for the thread that calls it.
std::unique_ptr<PageRenderer> make_mupdf_renderer();

// How many workers draw the program's page pictures and thumbnails: one a core while memory
// allows (base::pool_workers), each with its own parse and store of the document it draws.
std::size_t paint_workers();

// The program's render queue: up to `paint_workers()` workers, each with a MuPDF renderer.
RenderQueue start_mupdf_paint_workers(std::function<void()> repaint);

}  // namespace pdf::render
