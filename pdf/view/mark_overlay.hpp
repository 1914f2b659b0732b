#pragma once

// What lies over a page once its picture is drawn: its marks in document order, the target
// labels of links, the outline of every selected mark, and the resize and turn handles of the
// selected one with their pointer feedback. Also the screen shapes the gestures hit-test.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/page_entry.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::shell {
class Shell;
}
namespace pdf::state {
struct App;
}

namespace pdf::view {

inline constexpr ImU32 kSelectionColour = ui::hex_colour(ui::palette::indigo_600);
inline constexpr float kRotateHandleReach = 9.0f;
inline constexpr float kResizeHandleReach = 8.0f;

// The page's marks in document order; links only with the Link tool or the Links view.
std::vector<const pdfedit::Mark*> page_mark_list(const state::App& app, std::uint64_t page_key);

// `mark_bounds` on screen, grown by 2 units on every side.
ImRect text_box_screen_rect(const PageTransform& transform, const pdfedit::Mark& mark);

// A text box's turned corners on screen (top-left, top-right, bottom-right, bottom-left), each
// pushed 2·√2 units out from their centre; none for other kinds.
std::optional<std::array<ImVec2, 4>> mark_screen_quad(const PageTransform& transform,
                                                      const pdfedit::Mark& mark);

bool can_resize(const pdfedit::MarkKind& kind);
// The bottom-right corner: of the quad for a text box, of the screen rectangle otherwise.
ImVec2 resize_handle_centre(const PageTransform& transform, const pdfedit::Mark& mark);
// 18 units beyond the middle of the quad's bottom edge, away from its top edge.
ImVec2 rotate_handle_centre(const std::array<ImVec2, 4>& quad);

// "Page 3", "A page that was removed", or the address without its scheme.
std::string link_label_text(const pdfedit::Link& link,
                            const std::vector<pdfedit::PageEntry>& pages);

// Paints the page's marks and what goes over them. `pointer` is where the pointer is, when the
// page is hovered; `from_preview` says the page is shown from its edited-page preview.
void paint_page_marks(ImDrawList& painter, state::App& app, shell::Shell& shell,
                      const PageTransform& transform, std::uint64_t page_key,
                      std::optional<ImVec2> pointer, bool from_preview);

}  // namespace pdf::view
