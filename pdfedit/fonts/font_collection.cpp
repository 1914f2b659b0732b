/*
 * Pulls one face out of a collection by walking its table directory three times. The first walk
 * checks every record and table against the bytes and adds up the padded lengths. The second
 * writes the records with new offsets, and the third copies the tables in that same order. The
 * later walks dereference the reader's optionals without a test, which is sound only because the
 * first has already proved those ranges.
 */
#include "pdfedit/fonts/font_collection.hpp"

#include "pdfedit/fonts/font_reader.hpp"

namespace pdfedit::fonts {

std::optional<base::Bytes> cut_from_collection(std::span<const std::uint8_t> bytes,
                                               std::uint32_t index) {
  const FontReader collection(bytes);
  const auto font_count = collection.u32(8);
  if (!font_count || index >= *font_count) return std::nullopt;
  const auto offset = collection.u32(12 + 4 * std::uint64_t{index});
  if (!offset) return std::nullopt;
  const auto header = collection.span(*offset, 12);
  if (!header) return std::nullopt;
  const std::uint64_t count = *collection.u16(*offset + 4);
  if (!collection.holds(*offset + 12, 16 * count)) return std::nullopt;
  // The face's own tables never add up to more than the collection holds; a directory that
  // names the same bytes over and over would otherwise make a file of any size.
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = *offset + 12 + 16 * i;
    const std::uint64_t length = *collection.u32(record + 12);
    if (!collection.holds(*collection.u32(record + 8), length)) return std::nullopt;
    total += (length + 3) / 4 * 4;
    // Padding adds at most 3 bytes to a table, so 3 * count is the slack that tables of odd
    // lengths may need.
    if (total > bytes.size() + 3 * count) return std::nullopt;
  }
  base::Bytes out(header->begin(), header->end());
  out.reserve(12 + 16 * count + total);
  std::uint64_t placed = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = *offset + 12 + 16 * i;
    const auto tag_and_checksum = *collection.span(record, 8);
    out.insert(out.end(), tag_and_checksum.begin(), tag_and_checksum.end());
    // Offsets count from the new file's start: with two tables, the first of 10 bytes, the tables
    // begin at 44 and, after padding to 12, at 56.
    const auto new_offset = static_cast<std::uint32_t>(12 + 16 * count + placed);
    const std::uint32_t length = *collection.u32(record + 12);
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(new_offset >> shift));
    for (int shift : {24, 16, 8, 0}) out.push_back(static_cast<std::uint8_t>(length >> shift));
    placed += (std::uint64_t{length} + 3) / 4 * 4;
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t record = *offset + 12 + 16 * i;
    const auto table = *collection.span(*collection.u32(record + 8), *collection.u32(record + 12));
    out.insert(out.end(), table.begin(), table.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

}  // namespace pdfedit::fonts
