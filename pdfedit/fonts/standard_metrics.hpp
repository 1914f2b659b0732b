#pragma once
// The twelve Latin standard fonts: their names, built-in metrics and the one text
// measurement shared by the screen and the saved file.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace pdfedit::fonts {

// 0..11 a standard font (base 0 Helvetica, 4 Times, 8 Courier, + 2 × italic + bold);
// 12 a registered face, given beside it by its face index.
using MetricsFont = std::uint32_t;
inline constexpr MetricsFont registered_face_font = 12;

// The distinct metric sets behind the twelve fonts (obliques share their upright's).
enum class MetricSet : std::uint8_t {
  Helvetica,
  HelveticaBold,
  TimesRoman,
  TimesBold,
  TimesItalic,
  TimesBoldItalic,
  Courier,
};

struct KernPair {
  std::uint8_t left = 0;
  std::uint8_t right = 0;
  std::int16_t value = 0;
  bool operator==(const KernPair&) const = default;
};

// `base` is 0 for Helvetica, 4 for Times, 8 for Courier.
MetricsFont standard_font(std::uint32_t base, bool bold, bool italic);

// The PDF base font name of a standard font; "Helvetica" for anything else.
std::string_view standard_font_base_name(MetricsFont font);

MetricSet metric_set_of(MetricsFont font);

// Advance widths by WinAnsi code, thousandths of the size.
std::span<const std::uint16_t, 256> standard_widths(MetricSet set);

// Sorted strictly by (left, right); empty for Courier.
std::span<const KernPair> standard_kerning(MetricSet set);

// The width of `text` in `font` at `size`; `face` is read only for registered_face_font.
float text_width(MetricsFont font, std::uint32_t face, std::string_view text, float size);

}  // namespace pdfedit::fonts
