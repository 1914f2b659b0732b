#pragma once
// A font program of a PDF given a character map of our own. Programs embedded in PDFs often
// carry no usable `cmap` (a subset keeps only the glyphs, reached through the PDF's encoding),
// so the characters the page was seen to draw with each glyph become the new map.
//
// The sfnt file is a 12-byte header (version, table count, three search fields) and one
// 16-byte record per table (tag, checksum, offset, length), then the tables. For example a
// font with tables `glyf`, `head` and `loca` starts 00 01 00 00 | 00 03 | 00 20 00 01 00 10,
// then three records. The rebuilt file keeps every table but `cmap`, adds one holding a single
// Windows Unicode full-repertoire (3, 10) format 12 subtable with one group per character, and
// lays the tables out again in tag order.
#include <cstdint>
#include <map>
#include <optional>
#include <span>

#include "base/bytes.hpp"

namespace pdfedit::fonts {

// None when the directory does not fit the bytes, a table overruns them, or FreeType cannot
// open the result.
std::optional<base::Bytes> rebuild_cmap(std::span<const std::uint8_t> font,
                                        const std::map<char32_t, std::uint16_t>& glyphs);

}  // namespace pdfedit::fonts
