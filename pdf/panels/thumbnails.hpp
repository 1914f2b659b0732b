#pragma once

// Page thumbnails, shared by the side panel and the manage-pages grid.

#include <cstdint>
#include <optional>

#include "pdf/render/render_queue.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdf::state {
struct Document;
}

namespace pdf::panels {

// The page's picture from `cache` when it holds one at the page's turn; otherwise asks the
// render queue for one (once: repeats are ignored) and gives none for this frame. A blank
// page, or one that failed to render, gets none and asks nothing.
std::optional<ImTextureID> cached_thumbnail(render::RenderQueue& queue,
                                            const state::Document& document,
                                            const pdfedit::PageEntry& page,
                                            const render::TurnedTextures& cache, float longest_side,
                                            render::RenderOwner owner);

}  // namespace pdf::panels
