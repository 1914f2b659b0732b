#include "platform/system_text.hpp"

#include <cstdint>

namespace platform {
namespace {

// Length of the valid sequence starting at `at`, or 0 when none starts there. A lone invalid
// byte and each maximal invalid prefix are replaced one for one, as Unicode recommends.
std::size_t valid_sequence_at(std::string_view s, std::size_t at, std::size_t& invalid_length) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  std::uint8_t lead = byte(at);
  invalid_length = 1;
  if (lead < 0x80) return 1;
  std::size_t length;
  std::uint8_t low = 0x80, high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (at + i >= s.size()) return 0;
    std::uint8_t b = byte(at + i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return 0;
    invalid_length = i + 1;
  }
  return length;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t invalid = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t n = valid_sequence_at(bytes, at, invalid);
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string valid_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t invalid = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t n = valid_sequence_at(bytes, at, invalid);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      at += invalid;
    } else {
      out.append(bytes.substr(at, n));
      at += n;
    }
  }
  return out;
}

}  // namespace platform
