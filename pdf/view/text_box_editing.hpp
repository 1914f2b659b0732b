#pragma once

// Typing into a text box on its page: the Text box tool's click that makes a box, and, every
// frame while a box is being edited, the keys taken before any field runs, the in-place field
// over the box, the runs rebuilt from what was typed, the format bar above it and the end of
// the edit. The same key capture serves the editing of the page's own words.

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdint>

#include "pdf/state/format_bar_hook.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

// Keys the edit takes out of the frame's input before any field reads them.
struct EditKeys {
  bool finish = false;      // Enter or Escape
  bool line_break = false;  // Shift+Enter
  std::uint8_t style = 255;  // Ctrl+B 0, Ctrl+I 1, Ctrl+U 2
};
EditKeys capture_edit_keys();

// The format bar's call for a mark typed into in the field `r` on screen: anchored above the
// field's top-left corner, changing the given size and family, with its delete and done flags.
state::FormatBarCall format_bar_call(state::App& app, std::uint64_t mark, const ImRect& r,
                                     float& size, pdfedit::FontChoice& family,
                                     bool& delete_requested, bool& done_requested);

// The bar's Delete: one undo step, the mark gone and its edit ended.
void delete_edited_mark(state::App& app, std::uint64_t mark);

// The first change to a mark that existed before this edit takes one undo step (the state
// `before` it), so undoing an earlier change never takes this typing with it.
void push_first_change(state::App& app, pdfedit::Mark& mark, const pdfedit::Mark& before,
                       bool& undo_pushed);

// The Text box tool's click at a page point: a new, empty box that takes the keyboard.
void text_box_click(state::App& app, std::uint64_t page_key, pdfedit::Point point);

// Whether a screen point lies on the field of the box being typed into, whose clicks are its
// own and end nothing.
bool over_text_box_field(const state::App& app, std::uint64_t page_key, ImVec2 point);

// The editing of the mark named by `editing_mark` when it lies on this page.
void text_editing_frame(state::App& app, const PageTransform& transform, std::uint64_t page_key);

}  // namespace pdf::view
