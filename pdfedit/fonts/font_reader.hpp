#pragma once
// The one way font tables are read. Every offset and length is checked against the bytes in
// 64-bit arithmetic, so a hostile table can neither read past its font nor wrap a sum.
#include <cstdint>
#include <optional>
#include <span>

namespace pdfedit::fonts {

class FontReader {
 public:
  FontReader() = default;
  explicit FontReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t size() const { return bytes_.size(); }

  // Whether [at, at + length) lies within the bytes.
  bool holds(std::uint64_t at, std::uint64_t length) const {
    return at <= bytes_.size() && length <= bytes_.size() - at;
  }

  // A big-endian unsigned number of `width` bytes (1 to 4).
  std::optional<std::uint32_t> uint(std::uint64_t at, unsigned width) const {
    if (width < 1 || width > 4 || !holds(at, width)) return std::nullopt;
    std::uint32_t value = 0;
    for (unsigned k = 0; k < width; ++k) value = value << 8 | bytes_[at + k];
    return value;
  }
  std::optional<std::uint8_t> u8(std::uint64_t at) const {
    if (!holds(at, 1)) return std::nullopt;
    return bytes_[at];
  }
  std::optional<std::uint16_t> u16(std::uint64_t at) const {
    auto value = uint(at, 2);
    if (!value) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
  }
  std::optional<std::int16_t> i16(std::uint64_t at) const {
    auto value = uint(at, 2);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(*value));
  }
  std::optional<std::uint32_t> u32(std::uint64_t at) const { return uint(at, 4); }

  std::optional<std::span<const std::uint8_t>> span(std::uint64_t at, std::uint64_t length) const {
    if (!holds(at, length)) return std::nullopt;
    return bytes_.subspan(at, length);
  }
  std::optional<FontReader> sub(std::uint64_t at, std::uint64_t length) const {
    auto part = span(at, length);
    if (!part) return std::nullopt;
    return FontReader(*part);
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

}  // namespace pdfedit::fonts
