/*
 * Reads fixed fields from sfnt tables and builds new font files from finished ones. The readers
 * check a table's size before taking fields at fixed offsets and give none when it is missing or
 * short. The put_ functions append big-endian values, while the set_ functions overwrite bytes
 * that must already exist; assemble_sfnt uses both, because directory entries and `head`'s
 * adjustment are known only after the table data is laid out.
 */
#include "pdfedit/embedding/sfnt_tables.hpp"

#include <algorithm>

#include "pdfedit/fonts/sfnt.hpp"

namespace pdfedit::embedding {

namespace {

using fonts::FontReader;

std::int16_t read_i16(FontBytes data, std::size_t at) {
  return FontReader(data).i16(at).value_or(0);
}

std::optional<FontBytes> table_of_size(FontBytes font, std::string_view tag, std::size_t size) {
  auto table = fonts::find_sfnt_table(font, tag);
  if (!table || table->size() < size) return std::nullopt;
  return table;
}

// Adds big-endian 32-bit words, wrapping on overflow. Bytes missing from the last word count as
// zero, so a 54-byte table sums the same with or without its two zero padding bytes.
std::uint32_t table_checksum(const base::Bytes& data, std::size_t begin, std::size_t length) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < length; i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      word = word << 8 | (i + k < length ? data[begin + i + k] : 0u);
    }
    sum += word;
  }
  return sum;
}

}  // namespace

std::optional<HeadTable> read_head(FontBytes font) {
  auto head = table_of_size(font, "head", 54);
  if (!head) return std::nullopt;
  HeadTable result;
  result.units_per_em = fonts::read_u16(*head, 18);
  result.x_min = read_i16(*head, 36);
  result.y_min = read_i16(*head, 38);
  result.x_max = read_i16(*head, 40);
  result.y_max = read_i16(*head, 42);
  result.index_to_loc_format = read_i16(*head, 50);
  return result;
}

std::optional<HheaTable> read_hhea(FontBytes font) {
  auto hhea = table_of_size(font, "hhea", 36);
  if (!hhea) return std::nullopt;
  return HheaTable{read_i16(*hhea, 4), read_i16(*hhea, 6), fonts::read_u16(*hhea, 34)};
}

std::optional<std::uint16_t> read_glyph_count(FontBytes font) {
  auto maxp = table_of_size(font, "maxp", 6);
  if (!maxp) return std::nullopt;
  return fonts::read_u16(*maxp, 4);
}

HorizontalMetric horizontal_metric(FontBytes hmtx, std::uint16_t number_of_hmetrics,
                                   std::uint16_t glyph) {
  HorizontalMetric metric;
  const FontReader table(hmtx);
  // The count is capped by what the table can hold, so an overstated number_of_hmetrics cannot
  // push the shared advance past the end.
  const std::uint64_t long_count = std::min<std::uint64_t>(number_of_hmetrics, table.size() / 4);
  // Without this return, long_count - 1 below would wrap around.
  if (long_count == 0) return metric;
  if (glyph < long_count) {
    metric.advance = table.u16(4 * std::uint64_t{glyph}).value_or(0);
    metric.left_side_bearing = table.i16(4 * std::uint64_t{glyph} + 2).value_or(0);
    return metric;
  }
  // After the long metrics come two-byte bearings alone. With 2 long metrics, glyph 3 takes its
  // advance from byte 4 and its bearing from byte 8 + 2 = 10.
  metric.advance = table.u16(4 * (long_count - 1)).value_or(0);
  metric.left_side_bearing = table.i16(4 * long_count + 2 * (glyph - long_count)).value_or(0);
  return metric;
}

void put_u8(base::Bytes& out, std::uint8_t value) { out.push_back(value); }
void put_u16(base::Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}
void put_u32(base::Bytes& out, std::uint32_t value) {
  put_u16(out, static_cast<std::uint16_t>(value >> 16));
  put_u16(out, static_cast<std::uint16_t>(value));
}
// No bounds check: the caller must make sure that at + 1 lies inside `out`.
void set_u16(base::Bytes& out, std::size_t at, std::uint16_t value) {
  out[at] = static_cast<std::uint8_t>(value >> 8);
  out[at + 1] = static_cast<std::uint8_t>(value);
}
void set_u32(base::Bytes& out, std::size_t at, std::uint32_t value) {
  set_u16(out, at, static_cast<std::uint16_t>(value >> 16));
  set_u16(out, at + 2, static_cast<std::uint16_t>(value));
}

base::Bytes assemble_sfnt(std::uint32_t version, std::vector<SfntTable> tables) {
  std::sort(tables.begin(), tables.end(),
            [](const SfntTable& a, const SfntTable& b) { return a.tag < b.tag; });
  const auto count = static_cast<std::uint16_t>(tables.size());
  std::uint16_t power = 1, log2 = 0;
  // Finds the largest power of two not above the count, for the header's search fields. Ten tables
  // give power 8 and log2 3, so the fields are 128, 3 and 160 - 128 = 32.
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  base::Bytes out;
  put_u32(out, version);
  put_u16(out, count);
  put_u16(out, static_cast<std::uint16_t>(power * 16));
  put_u16(out, log2);
  put_u16(out, static_cast<std::uint16_t>(count * 16 - power * 16));
  const std::size_t directory = out.size();
  // The directory's space is reserved before any table data, so the offsets taken below are final.
  // Header and directory come to a multiple of four bytes, which aligns the first table.
  out.resize(directory + 16 * tables.size());
  std::optional<std::size_t> head_at;
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const auto& table = tables[i];
    const std::size_t offset = out.size();
    if (table.tag == "head" && table.data.size() >= 12) head_at = offset;
    out.insert(out.end(), table.data.begin(), table.data.end());
    // The adjustment field must be zero while checksums are taken, both for the `head` record and
    // for the whole file.
    if (head_at == offset) set_u32(out, offset + 8, 0);
    while (out.size() % 4 != 0) out.push_back(0);
    const std::size_t record = directory + 16 * i;
    std::copy(table.tag.begin(), table.tag.end(),
              out.begin() + static_cast<std::ptrdiff_t>(record));
    // Checksum and length cover the table's own bytes, without the padding.
    set_u32(out, record + 4, table_checksum(out, offset, table.data.size()));
    set_u32(out, record + 8, static_cast<std::uint32_t>(offset));
    set_u32(out, record + 12, static_cast<std::uint32_t>(table.data.size()));
  }
  // Must come last, when every record is filled in: the value brings the sum of the whole file to
  // 0xB1B0AFBA, with unsigned wraparound.
  if (head_at) set_u32(out, *head_at + 8, 0xB1B0AFBAu - table_checksum(out, 0, out.size()));
  return out;
}

}  // namespace pdfedit::embedding
