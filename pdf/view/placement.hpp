#pragma once

// A stamp, signature or picture waiting to be placed: it follows the pointer as a preview over
// the page under it, and a click puts it on this page (a plain stamp stays armed) or on the
// pages of the placement scope (and the tool returns to Select).

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/state/pending_placement.hpp"
#include "pdf/state/tool.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// The mark the placement would make, centred on the page point; id 0.
pdfedit::Mark placement_preview_mark(const state::PendingPlacement& placement,
                                     std::uint64_t page_key, pdfedit::Point point);

// The picture shown on a stamp's first line of dots; none for other kinds or without dots.
std::optional<pdfedit::Mark> signature_picture_mark(const pdfedit::Mark& stamp,
                                                    const pdfedit::ImageData& picture);

// Whether a click goes on the scope's pages and ends the placement (otherwise it goes on the
// clicked page alone and the placement stays armed).
bool placement_ends(const state::PendingPlacement& placement, state::Tool tool);

// The page positions a click on page position `clicked` covers, in page order.
std::vector<std::size_t> placement_pages(const state::PlacementScope& scope, std::size_t clicked,
                                         std::size_t page_count);

// The preview frame and mark at the pointer, with the picture it would place drawn in it.
void paint_placement_preview(ImDrawList& painter, state::App& app, shell::Shell& shell,
                             const PageTransform& transform, std::uint64_t page_key,
                             ImVec2 pointer);

// A click on page position `position` at the page point.
void place_pending(state::App& app, std::size_t position, pdfedit::Point point);

}  // namespace pdf::view
