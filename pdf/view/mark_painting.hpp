#pragma once

// How every kind of mark looks over its page, at any zoom and view turn. Painting only reads
// the mark; the one state it touches is the picture texture cache of `image_mark_texture`.
//
// Colours are worked out premultiplied by alpha, as the look is defined; the toolkit's OpenGL
// back end blends straight alpha, so `toolkit_colour` converts each colour just before it
// reaches the painter. A mark's own colour keeps its channels and takes its opacity as alpha;
// a fixed premultiplied colour is divided back.

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "pdf/render/page_layout.hpp"
#include "pdfedit/model/mark.hpp"

namespace pdf::shell {
class Shell;
}
namespace pdf::state {
struct App;
}

namespace pdf::view {

// Page space (points, y up) to the screen for one page of the view.
struct PageTransform {
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};  // a, b, c, d, e, f to displayed points
  render::Size page_size;                          // displayed, after turns
  ImVec2 origin;                                   // the page's top-left on screen
  float zoom = 1;
};

ImVec2 to_screen(const PageTransform& transform, pdfedit::Point point);
pdfedit::Point to_page(const PageTransform& transform, ImVec2 screen);
// The screen rectangle bounding the four corners; a NaN coordinate is passed over.
ImRect page_rect_to_screen(const PageTransform& transform, float x0, float y0, float x1, float y1);

struct ScreenColour {
  std::array<std::uint8_t, 4> premultiplied{};
  std::optional<std::array<std::uint8_t, 3>> straight;  // a mark's own channels
  bool operator==(const ScreenColour&) const = default;
};

// trunc(clamp(c × 255)) per channel; alpha from the opacity, channels then multiplied by it.
ScreenColour mark_colour(const pdfedit::Color& color, float opacity = 1);
constexpr ScreenColour fixed_colour(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                    std::uint8_t a = 255) {
  return ScreenColour{{r, g, b, a}, std::nullopt};
}
// The one conversion to what the toolkit blends.
ImU32 toolkit_colour(const ScreenColour& colour);

// An open polyline through the page points, max(width × zoom, 1) pixels wide.
void paint_polyline(ImDrawList& painter, const PageTransform& transform,
                    const std::vector<pdfedit::Point>& points, float width,
                    const ScreenColour& colour);

// `texture` is read for Image marks only: what `image_mark_texture` gave.
void paint_mark(ImDrawList& painter, const PageTransform& transform, const pdfedit::Mark& mark,
                ImTextureID texture);

// The size a picture is uploaded at: fitted into 512 × 512 pixels, up or down.
std::array<int, 2> fitted_picture_size(int width, int height);

// The texture of an Image mark's picture, decoded and uploaded on first use and kept by mark
// id; null for other kinds and for a picture that does not decode, which is remembered until
// the cache empties so that it is not decoded again every frame.
ImTextureID image_mark_texture(state::App& app, shell::Shell& shell, const pdfedit::Mark& mark);

}  // namespace pdf::view
