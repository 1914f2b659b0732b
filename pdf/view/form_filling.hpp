#pragma once

// The Fill form tool on a page: tinted places to type, a click that opens the value editor or
// ticks a form check box, and Tab and Shift+Tab from place to place across the pages.

#include <imgui.h>

#include <cstddef>
#include <optional>
#include <string>

#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// A click with the Fill form tool at a page point of the page at `position`.
void fill_form_click(state::App& app, std::size_t position, pdfedit::Point point);

// The targets of the page, the hover outline and, on the page of the edit, the value editor.
void fill_form_frame(state::App& app, std::size_t position, const PageTransform& transform,
                     std::optional<ImVec2> pointer);

// The place Tab (or Shift+Tab) goes to from field `id` of the page with `page_key`, wrapping
// round the document; none when no page has fields or the page is gone.
struct TabTarget {
  std::size_t position = 0;
  pdfedit::Field field;
};
std::optional<TabTarget> tab_target(state::App& app, std::uint64_t page_key,
                                    const std::string& id, bool backwards);

}  // namespace pdf::view
