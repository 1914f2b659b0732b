#pragma once
// Reading a single-face TrueType / OpenType file's table directory in place.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pdfedit/fonts/font_reader.hpp"

namespace pdfedit::fonts {

// Numbers where the caller has already checked the table's length; past the end they read 0.
inline std::uint16_t read_u16(std::span<const std::uint8_t> data, std::size_t at) {
  return FontReader(data).u16(at).value_or(0);
}
inline std::uint32_t read_u32(std::span<const std::uint8_t> data, std::size_t at) {
  return FontReader(data).u32(at).value_or(0);
}

// The table's bytes, or none when the directory lacks it or the table overruns the data.
std::optional<std::span<const std::uint8_t>> find_sfnt_table(std::span<const std::uint8_t> font,
                                                             std::string_view tag);

// Whether the data starts like one font (not a collection): 00 01 00 00, "true" or "OTTO".
bool has_single_font_tag(std::span<const std::uint8_t> font);

}  // namespace pdfedit::fonts
