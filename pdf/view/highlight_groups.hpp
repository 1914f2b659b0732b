#pragma once

// Highlight pieces that belong together, and the two small buttons that float under a selected
// mark: "Remove highlight" under a group of highlight pieces and "Remove white background"
// under a picture, with the pixel step that clears a picture's paper.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/bytes.hpp"
#include "pdf/view/mark_painting.hpp"
#include "pdfedit/model/mark.hpp"
#include "pdfedit/model/rect.hpp"
#include "pdfedit/model/rgba_image.hpp"

namespace pdf::state {
struct App;
}

namespace pdf::view {

inline constexpr const char* kNoWhiteBackground = "This image has no white background to remove.";

// Boxes on one line (their heights overlap by at least half the smaller) with at most 2 units
// between them across.
bool same_line_and_touching(const pdfedit::Rect& a, const pdfedit::Rect& b);

// The page's highlights joined to `selected`, breadth first from it; empty when it is absent or
// not a highlight of that page. Pieces join on one line within 2 units, or on the next line when
// they overlap across and the gap between the lines is under 0.6 of the smaller height.
std::vector<std::uint64_t> connected_highlight_ids(std::uint64_t page_key,
                                                   std::optional<std::uint64_t> selected,
                                                   const std::vector<const pdfedit::Mark*>& marks);

// A Highlight tool click: selects the highlight under the point with its group, else nothing.
void highlight_click(state::App& app, const PageTransform& transform, std::uint64_t page_key,
                     const std::vector<const pdfedit::Mark*>& marks, ImVec2 pointer);

// Makes the paper of a picture clear: pixels near the paper's whiteness (the level three
// quarters of the pixels reach) lose their alpha, fading out over 48 levels below it. False,
// with the picture unchanged, when the paper is darker than 200 or nothing would change.
bool clear_white_paper(pdfedit::RgbaImage& image);

// The picture as a PNG without its white paper; none for every refusal.
std::optional<pdfedit::ImageData> without_white_background(const pdfedit::ImageData& picture);

// Removes the white background of the Image mark with this id in one undo step and drops its
// texture; the notice says so when the picture has none.
void remove_white_background(state::App& app, std::uint64_t mark_id);

// The buttons' contents; each says whether it was clicked.
bool remove_highlight_item();
bool remove_white_background_item();

// The buttons under the page's selected marks, for whatever tool (the picture's with Select).
void selection_buttons(state::App& app, const PageTransform& transform, std::uint64_t page_key);

}  // namespace pdf::view
