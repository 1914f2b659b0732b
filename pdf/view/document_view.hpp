#pragma once

// The document view: a scroll area of zoomed pages in rows, each a white sheet with its
// rendered picture (or a placeholder until it arrives), the floating page navigator, zooming
// that keeps the point under the pointer, and Hand panning. The frame never waits for a render.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/render/page_layout.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdf/state/document_view_state.hpp"

namespace pdf::shell {
class Shell;
}

namespace pdf::state {
struct App;
}

namespace pdf::view {

// Files the pictures the worker finished into the texture stores and failed pages into the
// document's failed pages. Runs at the start of every frame and after each request.
void collect_rendered_pages(state::App& app, shell::Shell& shell);

// Draws the document view filling the current window's remaining area. `hand_tool` is whether
// the current tool is the Hand, which pans with the primary button.
void document_view(state::App& app, state::DocumentView& view, shell::Shell& shell, bool hand_tool);

// "Fit width" (fit_page false) or "Fit page"; nothing without a document.
void fit_zoom(state::App& app, state::DocumentView& view, bool fit_page);

// Each page's size in points as shown, in page order.
std::vector<render::Size> displayed_page_sizes(const state::App& app);

}  // namespace pdf::view
