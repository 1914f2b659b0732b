#pragma once
// A font file cut down to the glyphs one save used, renumbered the way the page content
// refers to them.
#include <optional>

#include "base/bytes.hpp"
#include "pdfedit/embedding/sfnt_tables.hpp"
#include "pdfedit/fonts/font_use.hpp"

namespace pdfedit::embedding {

// Glyph i of the result is face glyph remapper.new_to_old[i]; components that composite
// TrueType glyphs need follow them. Keeps the outlines (`glyf`, `loca`, `cvt `, `fpgm`, `prep`,
// or a CID-keyed `CFF `), `head`, `hhea`, `hmtx`, `maxp`, `name` and `post`. None when the
// font lacks the outlines asked for, they do not parse, or the subset would outgrow the face.
std::optional<base::Bytes> subset_font(FontBytes font, const fonts::GlyphRemapper& remapper,
                                       bool cff_outlines);

}  // namespace pdfedit::embedding
