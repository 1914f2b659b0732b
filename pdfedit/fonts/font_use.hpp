#pragma once
// What one save records about each registered face it writes text in: the renumbering of
// the face's glyphs into subset ids, and the text each subset glyph showed.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pdfedit::fonts {

// Subset ids run from 0 without gaps, in order of first use.
struct GlyphRemapper {
  std::vector<std::uint16_t> new_to_old;
  std::unordered_map<std::uint16_t, std::uint16_t> old_to_new;
  std::uint16_t next_id = 0;

  // The subset id of face glyph `glyph`, handing out the next one on first use.
  std::uint16_t renumber(std::uint16_t glyph);
  // A further subset id for face glyph `glyph`, whose outline the subset repeats; none when
  // the ids have run out.
  std::optional<std::uint16_t> add_copy(std::uint16_t glyph);

  bool operator==(const GlyphRemapper&) const = default;
};

struct EmbeddedFontUse {
  GlyphRemapper remapper;
  // Subset id -> UTF-8 text; empty where the glyph's characters went to another glyph.
  std::map<std::uint16_t, std::string> glyph_text;
  // (Face glyph, text) -> the copy of the glyph that shows that text, for a glyph that shows
  // more than one (a bracket that right-to-left text mirrors shows its partner).
  std::map<std::pair<std::uint16_t, std::string>, std::uint16_t> copies;

  bool operator==(const EmbeddedFontUse&) const = default;
};

// A record whose only glyph is the missing glyph, so that it always has subset id 0.
EmbeddedFontUse new_font_use();

// The subset id that shows face glyph `glyph` with `text`, recording the text: the glyph's id
// while it has no text or this one, else a copy of its own, so that every subset glyph gives
// back one text.
std::uint16_t subset_glyph_for_text(EmbeddedFontUse& use, std::uint16_t glyph,
                                    const std::string& text);

// Face index -> use; one per save, shared by the pages of that save.
using FontUseMap = std::map<std::uint32_t, EmbeddedFontUse>;

}  // namespace pdfedit::fonts
