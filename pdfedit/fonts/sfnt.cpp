/*
 * Looks a table up by its four-byte tag in the font's directory and hands back a view into the
 * caller's bytes, not a copy.
 */
#include "pdfedit/fonts/sfnt.hpp"

#include <cstring>

namespace pdfedit::fonts {

std::optional<std::span<const std::uint8_t>> find_sfnt_table(std::span<const std::uint8_t> font,
                                                             std::string_view tag) {
  const FontReader reader(font);
  const auto count = reader.u16(4);
  if (!count || reader.size() < 12 || tag.size() != 4) return std::nullopt;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const std::uint64_t record = 12 + 16 * i;
    const auto entry = reader.span(record, 16);
    if (!entry) return std::nullopt;
    if (std::memcmp(entry->data(), tag.data(), 4) != 0) continue;
    // Both reads lie inside the 16-byte record fetched above, so they hold a value; the table's
    // own range is checked by span.
    return reader.span(*reader.u32(record + 8), *reader.u32(record + 12));
  }
  return std::nullopt;
}

bool has_single_font_tag(std::span<const std::uint8_t> font) {
  const auto tag = FontReader(font).u32(0);
  return tag && (*tag == 0x00010000u || *tag == 0x74727565u /* true */ ||
                 *tag == 0x4F54544Fu /* OTTO */);
}

}  // namespace pdfedit::fonts
