#include "pdf/panels/thumbnails.hpp"

#include <algorithm>
#include <variant>

#include "pdf/state/document.hpp"

namespace pdf::panels {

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
  if (source->index >= document.source_pages.size()) return std::nullopt;
  const state::PageGeometry& stored = document.source_pages[source->index];
  const float scale = longest_side / std::max({stored.width, stored.height, 1.0f});
  // Repeats of a request still in flight are ignored by the queue, so asking every frame is free.
  render::request_page_render(queue, owner, document.bytes, source->index, page.page_key,
                              page.quarter_turns, scale);
  return std::nullopt;
}

}  // namespace pdf::panels
