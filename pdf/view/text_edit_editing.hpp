#pragma once

// Typing over a line of the page's own words: every frame while a text edit mark is being
// edited, a white field over the line in the line's font, size and colour, with the format
// bar above it for bold, italic, font and size, and the end of the edit.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>
#include <optional>

#include "pdf/view/mark_painting.hpp"
#include "pdf/view/text_box_editing.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// Runs after the key capture, for the text edit mark being edited on this page.
void text_edit_frame(state::App& app, const PageTransform& transform, pdfedit::Mark& mark,
                     const EditKeys& keys);

// Where the words of the text edit being typed into on this page were last laid out, on screen.
std::optional<ImRect> text_edit_field(const state::App& app, std::uint64_t page_key);

// Whether a screen point lies on the field of the text edit being typed into, whose clicks
// are its own and end nothing.
bool over_text_edit_field(const state::App& app, std::uint64_t page_key, ImVec2 point);

}  // namespace pdf::view
