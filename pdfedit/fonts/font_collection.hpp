#pragma once
// One face of an OpenType font collection ("ttcf") rebuilt as a font file of its own.
#include <cstdint>
#include <optional>
#include <span>

#include "base/bytes.hpp"

namespace pdfedit::fonts {

// The face's offset table and table records, then its tables, each 4-byte aligned with zero
// padding. None when the index is past the collection's font count, a record or table lies
// outside the bytes, or the tables add up to more than the collection holds.
std::optional<base::Bytes> cut_from_collection(std::span<const std::uint8_t> bytes,
                                               std::uint32_t index);

}  // namespace pdfedit::fonts
