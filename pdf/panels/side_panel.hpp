#pragma once

// The side panel: page thumbnails, bookmarks and comments.

namespace pdf::state {
struct App;
}

namespace pdf::panels {

void side_panel_host(state::App& app);

}  // namespace pdf::panels
