#include "pdfedit/fonts/sfnt.hpp"

#include <cstring>

namespace pdfedit::fonts {

std::optional<std::span<const std::uint8_t>> find_sfnt_table(std::span<const std::uint8_t> font,
                                                             std::string_view tag) {
  if (font.size() < 12 || tag.size() != 4) return std::nullopt;
  const std::size_t count = read_u16(font, 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = 12 + 16 * i;
    if (record + 16 > font.size()) return std::nullopt;
    if (std::memcmp(font.data() + record, tag.data(), 4) != 0) continue;
    const std::size_t offset = read_u32(font, record + 8);
    const std::size_t length = read_u32(font, record + 12);
    if (offset > font.size() || length > font.size() - offset) return std::nullopt;
    return font.subspan(offset, length);
  }
  return std::nullopt;
}

bool has_single_font_tag(std::span<const std::uint8_t> font) {
  if (font.size() < 4) return false;
  const std::uint32_t tag = read_u32(font, 0);
  return tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4F54544Fu /* OTTO */;
}

}  // namespace pdfedit::fonts
