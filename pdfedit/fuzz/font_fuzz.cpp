// Fuzzes what reads font files that a user's system or a PDF hands us: the TrueType and CFF
// subsetters and the cutting of a face out of a collection. Besides the sanitizers' findings, a
// subset that outgrows its face is a failure.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pdfedit/embedding/font_subsetter.hpp"
#include "pdfedit/fonts/font_collection.hpp"
#include "pdfedit/fonts/font_reader.hpp"

namespace {

using pdfedit::fonts::GlyphRemapper;

// Glyphs to keep: the missing glyph, the first few, and some the input itself names at its end.
GlyphRemapper glyphs_for(std::span<const std::uint8_t> input) {
  GlyphRemapper remapper;
  remapper.renumber(0);
  for (std::uint16_t glyph = 1; glyph < 6; ++glyph) remapper.renumber(glyph);
  const pdfedit::fonts::FontReader reader(input);
  for (std::uint64_t k = 1; k <= 8 && 2 * k <= reader.size(); ++k) {
    remapper.renumber(*reader.u16(reader.size() - 2 * k));
  }
  return remapper;
}

void subset_both_ways(std::span<const std::uint8_t> font, const GlyphRemapper& remapper) {
  for (const bool cff : {false, true}) {
    const auto subset = pdfedit::embedding::subset_font(font, remapper, cff);
    if (subset && subset->size() > font.size() + 8 * (remapper.new_to_old.size() + 1)) {
      std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const GlyphRemapper remapper = glyphs_for(input);
  subset_both_ways(input, remapper);
  for (std::uint32_t index = 0; index < 3; ++index) {
    const auto face = pdfedit::fonts::cut_from_collection(input, index);
    if (!face) continue;
    if (face->size() > 2 * input.size() + 64) std::abort();
    subset_both_ways(*face, remapper);
  }
  return 0;
}
