#include "pdfedit/fonts/font_use.hpp"

namespace pdfedit::fonts {

std::uint16_t GlyphRemapper::renumber(std::uint16_t glyph) {
  // Copies can use up the ids; a glyph that comes after them shows as the missing glyph.
  if (next_id == 0xFFFF && !old_to_new.contains(glyph)) return 0;
  const auto [at, inserted] = old_to_new.try_emplace(glyph, next_id);
  if (inserted) {
    new_to_old.push_back(glyph);
    ++next_id;
  }
  return at->second;
}

std::optional<std::uint16_t> GlyphRemapper::add_copy(std::uint16_t glyph) {
  if (next_id == 0xFFFF) return std::nullopt;
  new_to_old.push_back(glyph);
  return next_id++;
}

EmbeddedFontUse new_font_use() {
  EmbeddedFontUse use;
  use.remapper.renumber(0);
  return use;
}

std::uint16_t subset_glyph_for_text(EmbeddedFontUse& use, std::uint16_t glyph,
                                    const std::string& text) {
  const std::uint16_t id = use.remapper.renumber(glyph);
  std::string& recorded = use.glyph_text[id];
  // The first text written for a glyph stays; an accent that carried none takes a later one.
  if (recorded.empty()) recorded = text;
  if (text.empty() || recorded == text) return id;
  const auto key = std::pair{glyph, text};
  if (auto found = use.copies.find(key); found != use.copies.end()) return found->second;
  const auto copy = use.remapper.add_copy(glyph);
  if (!copy) return id;
  use.glyph_text[*copy] = text;
  use.copies.emplace(key, *copy);
  return *copy;
}

}  // namespace pdfedit::fonts
