/*
 * Hands out subset ids in order of first use; a repeated glyph keeps its id, and new_font_use
 * registers glyph 0 before others.
 */
#include "pdfedit/embedding/font_use.hpp"

namespace pdfedit::embedding {

std::uint16_t GlyphRemapper::renumber(std::uint16_t glyph) {
  const auto [at, inserted] = old_to_new.try_emplace(glyph, next_id);
  if (inserted) {
    new_to_old.push_back(glyph);
    ++next_id;
  }
  return at->second;
}

EmbeddedFontUse new_font_use() {
  EmbeddedFontUse use;
  use.remapper.renumber(0);
  return use;
}

}  // namespace pdfedit::embedding
