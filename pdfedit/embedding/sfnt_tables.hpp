#pragma once
// The few fixed-layout sfnt tables that subsetting and the font descriptor read, and the
// big-endian writing helpers of the font files we build.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/bytes.hpp"

namespace pdfedit::embedding {

using FontBytes = std::span<const std::uint8_t>;

struct HeadTable {
  std::uint16_t units_per_em = 0;
  std::int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
  std::int16_t index_to_loc_format = 0;
  bool operator==(const HeadTable&) const = default;
};
std::optional<HeadTable> read_head(FontBytes font);

struct HheaTable {
  std::int16_t ascender = 0;
  std::int16_t descender = 0;
  std::uint16_t number_of_hmetrics = 0;
  bool operator==(const HheaTable&) const = default;
};
std::optional<HheaTable> read_hhea(FontBytes font);

// numGlyphs of `maxp`.
std::optional<std::uint16_t> read_glyph_count(FontBytes font);

struct HorizontalMetric {
  std::uint16_t advance = 0;
  std::int16_t left_side_bearing = 0;
  bool operator==(const HorizontalMetric&) const = default;
};
// Glyphs past the last long metric take its advance; what the table lacks reads as 0.
HorizontalMetric horizontal_metric(FontBytes hmtx, std::uint16_t number_of_hmetrics,
                                   std::uint16_t glyph);

void put_u8(base::Bytes& out, std::uint8_t value);
void put_u16(base::Bytes& out, std::uint16_t value);
void put_u32(base::Bytes& out, std::uint32_t value);
void set_u16(base::Bytes& out, std::size_t at, std::uint16_t value);
void set_u32(base::Bytes& out, std::size_t at, std::uint32_t value);

struct SfntTable {
  std::string_view tag;  // four characters
  base::Bytes data;
};

// A font file of the tables, sorted by tag, padded, with checksums and head's adjustment.
base::Bytes assemble_sfnt(std::uint32_t version, std::vector<SfntTable> tables);

}  // namespace pdfedit::embedding
