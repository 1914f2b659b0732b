#pragma once

// The toolkit fonts that draw the text of marks in the font the save uses. The standard fonts
// share the families "pdf", "pdf-b", "pdf-i" and "pdf-bi" (Liberation Sans); a face of the font
// registry gets a family "pdf-e{k}" of its own, by its face index, from the frame after the one
// that first needed it.
//
// These fonts are baked large and drawn scaled down, and only with the characters marks have
// used (plus printable ASCII): a CJK face is never baked whole. A character not baked yet makes
// the fonts stale; the window then rebuilds its atlas between frames (`Shell::fonts_changed`,
// `FrameApp::prepare_fonts`, `add_screen_fonts`). The toolkit's characters are 16 bits wide, so
// characters above U+FFFF are not drawn.
//
// GUI thread only, apart from the list of faces handed over, which has its own lock.

#include <imgui.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdf::shell {

// Text at 300 % (12 points at zoom 3 is 36 pixels) and most headings are drawn scaled down.
// Words are measured at this size whatever size draws them, so a layout does not depend on it.
inline constexpr float screen_font_bake_size = 64.0f;

// The family that draws `font` with this style: a standard family, or "pdf-e{k}" once face k
// is in the atlas. The first call for a face not handed over yet queues the family's faces
// (making the fonts stale) and answers the standard family.
std::string screen_font_family(const pdfedit::FontChoice& font, bool bold, bool italic);

// The toolkit font of a family for drawing `text`: the standard family's font while the named
// one is not built; null when no screen font is in the current atlas. Characters of `text` not
// baked yet make the fonts stale.
ImFont* screen_font(std::string_view family, std::string_view text);

// The bake of `font`'s family that draws it at `size` (the toolkit's size, in window units):
// the smallest at least that many pixels. Drawn from a bake many times its size, each pixel
// samples a few of the many texels it covers and thin strokes drop out. A font not built by
// `add_screen_fonts` is its own bake.
ImFont* screen_font_at(ImFont* font, float size);

// The size to draw `font` at for its em to be `em` pixels: the toolkit sizes a font by its line
// (ascender to descender), which is more than the em the file's size gives. A font not built
// by `add_screen_fonts` is taken as sized by its em.
float toolkit_size_for_em(const ImFont* font, float em);

// Whether the atlas should be built again, and clears it.
bool take_screen_fonts_stale();

// Adds the mark fonts to `atlas` (called while the atlas is rebuilt); a face FreeType cannot
// open is left out and its runs are drawn in the standard family.
void add_screen_fonts(ImFontAtlas& atlas);

// Fonts the atlas could not build, by their config names: their faces are left out from now on.
void leave_out_screen_fonts(const std::set<std::string>& names);

// Whether face k's runs are drawn in the standard family because its font could not be built.
bool screen_face_left_out(std::uint32_t face);

// The faces handed to the toolkit so far, in order.
std::vector<std::uint32_t> faces_given_to_toolkit();

}  // namespace pdf::shell
