#pragma once
// CFF outlines cut down to chosen glyphs in the chosen order, written CID-keyed
// (Adobe-Identity-0) so that CID i selects subset glyph i.
#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.hpp"
#include "pdfedit/embedding/sfnt_tables.hpp"

namespace pdfedit::embedding {

// The new `CFF ` table; none when the table is malformed or not Type 2 charstrings. Name-keyed
// and CID-keyed tables are both read; the font matrix stays in the top dictionary.
// Subroutines keep their numbers, so charstrings are copied unchanged, but those the kept
// glyphs never call are emptied. A requested glyph the table lacks becomes an empty glyph.
std::optional<base::Bytes> subset_cff(FontBytes cff, std::span<const std::uint16_t> new_to_old);

}  // namespace pdfedit::embedding
