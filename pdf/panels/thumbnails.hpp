#pragma once

// Page thumbnails, shared by the side panel and the manage-pages grid.

#include <imgui.h>

#include <cstdint>
#include <optional>

#include "pdf/render/render_queue.hpp"
#include "pdfedit/model/page_entry.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::state {
struct Document;
}

namespace pdf::panels {

// The page's picture from `cache` when it holds one at the page's turn; otherwise asks the
// render queue for one (once: repeats are ignored) and gives none for this frame. The picture
// is rendered at `longest_side` units on the page's longer side, in the screen's pixels. A
// blank page, or one that failed to render, gets none and asks nothing.
std::optional<ImTextureID> cached_thumbnail(render::RenderQueue& queue,
                                            const state::Document& document,
                                            const pdfedit::PageEntry& page,
                                            const render::TurnedTextures& cache, float longest_side,
                                            render::RenderOwner owner);

// Empties `cache` when its pictures were made for a screen of another density than this
// frame's (the window moved to another screen), so that they are made again, sharp; `made_at`
// then records this frame's.
void forget_other_density(render::TurnedTextures& cache, float& made_at, shell::Shell* shell);

// The corner of a thumbnail moved onto the whole screen pixel nearest to it.
ImVec2 on_whole_pixel(ImVec2 units);

// Draws a picture that `cached_thumbnail` rendered for a thumbnail of `size` units at `min`
// (a whole pixel): at the picture's own pixel size, so that it maps one to one onto the screen.
void draw_thumbnail(ImDrawList& painter, ImTextureID picture, ImVec2 min, ImVec2 size);

}  // namespace pdf::panels
