#include "pdf/panels/thumbnails.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "pdf/state/open_document.hpp"

namespace pdf::panels {
namespace {

float screen_pixels_per_unit() {
  const float pixels = ImGui::GetIO().DisplayFramebufferScale.x;
  return pixels > 0 ? pixels : 1.0f;
}

// The renderer covers the page with whole pixels, rounding up; the small allowance keeps a size
// that is whole but for float error from gaining a pixel.
float rendered_pixels(float units, float pixels_per_unit) {
  return std::max(std::ceil(units * pixels_per_unit - 0.01f), 1.0f);
}

}  // namespace

std::optional<ImTextureID> cached_thumbnail(render::RenderQueue& queue,
                                            const state::Document& document,
                                            const pdfedit::PageEntry& page,
                                            const render::TurnedTextures& cache, float longest_side,
                                            render::RenderOwner owner) {
  auto held = cache.find(page.page_key);
  if (held != cache.end() && held->second.rotation == page.quarter_turns && held->second.texture)
    return held->second.texture;
  const auto* source = std::get_if<pdfedit::FilePage>(&page.origin);
  if (!source || document.failed_pages.contains(page.page_key)) return std::nullopt;
  if (document.items_reading) return std::nullopt;  // the page may still lose the file's items
  if (source->index >= document.source_pages.size()) return std::nullopt;
  const state::PageGeometry& stored = document.source_pages[source->index];
  // In the screen's pixels, as the document view's pictures are, so that they stay sharp on a
  // high-density screen.
  const float scale =
      longest_side * screen_pixels_per_unit() / std::max({stored.width, stored.height, 1.0f});
  // Repeats of a request still in flight are ignored by the queue, so asking every frame is free.
  render::request_page_render(queue, owner, document.bytes, source->index, page.page_key,
                              page.quarter_turns, scale);
  return std::nullopt;
}

void forget_other_density(render::TurnedTextures& cache, float& made_at, shell::Shell* shell) {
  const float pixels = screen_pixels_per_unit();
  if (made_at == pixels) return;
  made_at = pixels;
  if (shell) render::release_textures(cache, *shell);
  cache.clear();
}

ImVec2 on_whole_pixel(ImVec2 units) {
  const float pixels = screen_pixels_per_unit();
  return {std::round(units.x * pixels) / pixels, std::round(units.y * pixels) / pixels};
}

void draw_thumbnail(ImDrawList& painter, ImTextureID picture, ImVec2 min, ImVec2 size) {
  const float pixels = screen_pixels_per_unit();
  const ImVec2 max{min.x + rendered_pixels(size.x, pixels) / pixels,
                   min.y + rendered_pixels(size.y, pixels) / pixels};
  painter.AddImage(picture, min, max);
}

}  // namespace pdf::panels
