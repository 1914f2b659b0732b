#pragma once
// TrueType outlines cut down to chosen glyphs, in the chosen order.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.hpp"
#include "pdfedit/embedding/sfnt_tables.hpp"

namespace pdfedit::embedding {

struct GlyfSubset {
  base::Bytes glyf;
  base::Bytes loca;  // long offsets
  // Face glyph of each subset glyph: the requested ones, then the components that composite
  // glyphs among them need.
  std::vector<std::uint16_t> glyph_order;
  bool operator==(const GlyfSubset&) const = default;
};

// None when `loca` is too short for `glyph_count`, a composite glyph is malformed, or the
// outlines would come to more than the face's `glyf` holds (overlapping offsets). A requested
// glyph or a component the face lacks becomes an empty glyph.
std::optional<GlyfSubset> subset_glyf(FontBytes glyf, FontBytes loca, bool long_loca,
                                      std::uint16_t glyph_count,
                                      std::span<const std::uint16_t> new_to_old);

}  // namespace pdfedit::embedding
