#pragma once

// The Manage pages window: every page of the working copy as a tile, with the actions on the
// selection, the split panel and Apply or Cancel. The window hands what the user asked for back
// in `ManagePagesRequests`; `show_manage_pages` carries those out in the same frame.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pdf/panels/manage_pages_files.hpp"
#include "pdf/render/render_queue.hpp"
#include "pdf/state/open_document.hpp"
#include "pdf/state/document_windows.hpp"

namespace pdf::state {
struct App;
struct Document;
}  // namespace pdf::state

namespace pdf::panels {

struct ManagePagesRequests {
  bool close = false;
  bool apply = false;
  bool add_pages = false;
  bool replace = false;
  std::optional<std::vector<std::uint64_t>> save_as_new;  // the selected positions
  std::optional<std::vector<PageRange>> split;
};

// Paints the marks the page of key `marks_of` holds over a page of `geometry` drawn from `min`,
// `zoom` screen units to a point: the document view's painting, which this layer cannot call.
using TileMarksPainter =
    std::function<void(ImDrawList& painter, std::uint64_t marks_of,
                       const state::PageGeometry& geometry, ImVec2 min, float zoom)>;

// Draws the contents inside the current window, with `notice` above Apply and Cancel; each
// tile shows the marks its page will have after Apply, and its place in the order with the
// label the file gives that place (`labels`, by place), as the navigator names pages.
void manage_pages_window(state::ManagePages& state, ManagePagesRequests& requests,
                         const state::Document& document, render::RenderQueue* queue,
                         bool shift_held, std::optional<std::string>& notice,
                         const TileMarksPainter& tile_marks = {},
                         const std::optional<std::vector<std::string>>& labels = std::nullopt);

// Once a frame, after the panels: the clipboard keys, the modal window and its requests.
void show_manage_pages(state::App& app, const TileMarksPainter& tile_marks = {});

}  // namespace pdf::panels
