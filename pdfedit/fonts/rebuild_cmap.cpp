/*
 * Copies a font with its "cmap" table replaced by one built from the given characters and glyphs.
 * read_tables gathers the other tables as views, the new table joins them, and the sorted list is
 * written out twice, first as directory records and then as data. The result is handed back only
 * if FreeType can open it.
 */
#include "pdfedit/fonts/rebuild_cmap.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pdfedit/fonts/font_reader.hpp"
#include "pdfedit/fonts/freetype_face.hpp"

namespace pdfedit::fonts {

namespace {

constexpr std::uint64_t kHeaderSize = 12;
constexpr std::uint64_t kRecordSize = 16;

// `data` is only a view, into the source font or the new cmap, so both must outlive the list of
// tables.
struct Table {
  std::array<std::uint8_t, 4> tag{};
  std::span<const std::uint8_t> data;
};

void put16(base::Bytes& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

void put32(base::Bytes& out, std::uint32_t value) {
  put16(out, value >> 16);
  put16(out, value & 0xFFFF);
}

// Writes a format 12 subtable with one group for each character, its start and end code the same.
// The groups must ascend by code, which the map's order provides.
base::Bytes cmap_table(const std::map<char32_t, std::uint16_t>& glyphs) {
  const auto groups = static_cast<std::uint32_t>(glyphs.size());
  base::Bytes out;
  out.reserve(12 + 16 + 12 * glyphs.size());
  put16(out, 0);   // version
  put16(out, 1);   // encoding records
  put16(out, 3);   // Windows
  put16(out, 10);  // Unicode, full repertoire
  put32(out, 12);  // the subtable's offset
  put16(out, 12);  // format
  put16(out, 0);
  // The subtable's own length, without the 12 bytes before it: three characters give 16 + 36 = 52.
  put32(out, 16 + 12 * groups);
  put32(out, 0);  // language
  put32(out, groups);
  for (const auto& [code, glyph] : glyphs) {
    put32(out, code);
    put32(out, code);
    put32(out, glyph);
  }
  return out;
}

// The tables of the directory, or none when it does not fit the bytes.
std::optional<std::vector<Table>> read_tables(const FontReader& reader) {
  const auto count = reader.u16(4);
  if (reader.size() < 6 || !count) return std::nullopt;
  // Checked before anything is allocated for the records.
  if (!reader.holds(kHeaderSize, kRecordSize * *count)) return std::nullopt;
  std::vector<Table> tables;
  tables.reserve(*count);
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t record = kHeaderSize + kRecordSize * i;
    const std::uint64_t offset = *reader.u32(record + 8);
    const std::uint64_t length = *reader.u32(record + 12);
    const auto data = reader.span(offset, length);
    if (!data) return std::nullopt;
    Table table;
    std::memcpy(table.tag.data(), reader.bytes().data() + record, 4);
    // The old cmap is left out before the sum, so it does not use up the allowance, but its range
    // must still be valid.
    if (std::memcmp(table.tag.data(), "cmap", 4) == 0) continue;
    // Tables that share bytes could make the copy many times the font's size.
    total += length;
    if (total > reader.size()) return std::nullopt;
    table.data = *data;
    tables.push_back(table);
  }
  return tables;
}

}  // namespace

std::optional<base::Bytes> rebuild_cmap(std::span<const std::uint8_t> font,
                                        const std::map<char32_t, std::uint16_t>& glyphs) {
  const FontReader reader(font);
  auto tables = read_tables(reader);
  // Leaves room for the added cmap, since the table count is a 16-bit field.
  if (!tables || tables->size() >= 0xFFFF) return std::nullopt;
  const base::Bytes cmap = cmap_table(glyphs);
  Table own;
  std::memcpy(own.tag.data(), "cmap", 4);
  own.data = cmap;
  tables->push_back(own);
  // Directory records must ascend by tag so that readers can search them by halving.
  std::sort(tables->begin(), tables->end(),
            [](const Table& a, const Table& b) { return a.tag < b.tag; });

  const auto count = static_cast<std::uint32_t>(tables->size());
  std::uint32_t p = 1;
  unsigned log2 = 0;
  // Finds the largest power of two within the count, for the header's search fields: 10 tables
  // give p = 8 and log2 = 3, so 128, 3 and 32 are written.
  while (p * 2 <= count) {
    p *= 2;
    ++log2;
  }
  std::uint64_t size = kHeaderSize + kRecordSize * count;
  for (const Table& table : *tables) size += (table.data.size() + 3) / 4 * 4;
  // Table offsets are 32-bit, so a larger file could not be addressed.
  if (size > 0xFFFFFFFFu) return std::nullopt;

  base::Bytes out;
  out.reserve(size);
  // The first four bytes are kept, as they tell readers which kind of outlines the font has.
  out.insert(out.end(), font.begin(), font.begin() + 4);
  put16(out, count);
  put16(out, 16 * p);
  put16(out, log2);
  put16(out, 16 * count - 16 * p);
  std::uint64_t offset = kHeaderSize + kRecordSize * count;
  for (const Table& table : *tables) {
    out.insert(out.end(), table.tag.begin(), table.tag.end());
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(table.data.size()));
    // Must advance by the same padded length as the copying loop below: with 10 tables the first
    // starts at 172, and if it has 54 bytes the second starts at 228.
    offset += (table.data.size() + 3) / 4 * 4;
  }
  for (const Table& table : *tables) {
    out.insert(out.end(), table.data.begin(), table.data.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  if (!FreeTypeFace::open(out)) return std::nullopt;
  return out;
}

}  // namespace pdfedit::fonts
