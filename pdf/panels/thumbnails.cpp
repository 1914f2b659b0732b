#include "pdf/panels/thumbnails.hpp"

#include "pdf/state/document.hpp"

namespace pdf::panels {

// Stand-in until the side panel lands: no picture is asked for.
std::optional<ImTextureID> cached_thumbnail(render::RenderQueue&, const state::Document&,
                                            const pdfedit::PageEntry&,
                                            const render::TurnedTextures&, float,
                                            render::RenderOwner) {
  return std::nullopt;
}

}  // namespace pdf::panels
