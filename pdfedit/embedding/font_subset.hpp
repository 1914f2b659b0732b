#pragma once
// Everything embedding one registered face needs, built once per face per save from what the
// save's pages recorded: the subset font file, the descriptor's metrics, the widths of the
// used glyphs and the ToUnicode CMap that gives their text back.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/fonts/font_use.hpp"

namespace pdfedit::embedding {

// Lengths are thousandths of an em.
struct FontSubset {
  std::string font_name;  // subset tag, "+", PostScript name
  base::Bytes font_program;
  std::vector<std::int64_t> widths;  // of subset glyphs 0 to n-1
  std::string to_unicode;
  std::uint64_t flags = 0;
  std::array<std::int64_t, 4> bbox{};  // x min, y min, x max, y max
  std::int64_t ascent = 0;
  std::int64_t descent = 0;
  std::int64_t cap_height = 0;
  float italic_angle = 0;
  bool cff_outlines = false;
  bool operator==(const FontSubset&) const = default;
};

// None when the face is not registered, its bytes do not parse as a font, or it cannot be
// subsetted.
std::optional<FontSubset> build_font_subset(std::uint32_t face, const fonts::EmbeddedFontUse& use);

// Face glyph -> the smallest code point the face's Unicode character maps send to it.
using ReverseCharMap = std::map<std::uint16_t, char32_t>;
// One character-map subtable: the glyph it maps a code point to, 0 for none.
using GlyphLookup = std::function<std::uint16_t(char32_t)>;

// Records `code` for the glyph `subtable` maps it to, unless `code` is a control character,
// not a scalar value, or unmapped.
void record_glyph_char(const GlyphLookup& subtable, ReverseCharMap& reverse, char32_t code);

// Walks the subset glyphs in order; the position is the subset glyph id.
struct ToUnicodeWalk {
  const fonts::EmbeddedFontUse& use;
  const ReverseCharMap& reverse;
  std::size_t position = 0;
};

// The next subset glyph that has text, with that text: the recorded text when there is one
// (even empty), else the glyph's code point from the character maps.
std::optional<std::pair<std::uint16_t, std::string>> next_tounicode_entry(ToUnicodeWalk& walk);

// The CMap text mapping each subset glyph id to its text, in blocks of at most 100.
std::string tounicode_cmap(const std::map<std::uint16_t, std::string>& entries);

// Six capital letters from the face index and the subset's glyphs in order.
std::string subset_tag(std::uint32_t face, std::span<const std::uint16_t> new_to_old);

// Font units to thousandths of an em, rounded half away from zero.
std::int64_t to_thousandths(std::int64_t value, std::uint16_t units_per_em);

}  // namespace pdfedit::embedding
