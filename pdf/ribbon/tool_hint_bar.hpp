#pragma once

// The line under the ribbon: the current tool's name and what to do with it, then the few
// choices the tool needs before a click on the page.

#include <cstddef>
#include <optional>
#include <string_view>

#include "pdf/state/tool_options.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::ribbon {

struct ToolText {
  std::string_view name;
  std::string_view hint;
  bool operator==(const ToolText&) const = default;
};

// A pending placement's words win over the tool's.
ToolText tool_text(const state::App& app);

// The panel's content, every frame.
void tool_hint_bar(state::App& app);

// The row: name, hint, then the current tool's options.
void tool_options_bar(ToolText text, state::App& app);

void tick_box_options_row(std::size_t& tick_choice, float& default_box_size, bool& box_size_chosen);
void shape_options_row(pdfedit::ShapeKind& shape_kind, pdfedit::Color& shape_color,
                       float& shape_stroke_width, bool& polygon_mode,
                       std::optional<state::PolygonDraft>& polygon_corners);

}  // namespace pdf::ribbon
