/*
 * Names and measures the twelve standard fonts, and measures registered faces by the same call. A
 * font number indexes two parallel arrays, one with its PDF name and one with its metric set, and
 * the metric set indexes the generated width and kerning tables. text_width joins these steps for
 * a standard font and asks the shaper for a registered face.
 */
#include "pdfedit/fonts/standard_metrics.hpp"

#include <algorithm>
#include <array>

#include "pdfedit/fonts/shaping.hpp"
#include "pdfedit/fonts/standard_metrics_table.hpp"
#include "pdfedit/fonts/win_ansi.hpp"

namespace pdfedit::fonts {

namespace {

constexpr std::array<std::string_view, 12> base_names = {
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
};

// Parallel to base_names: entry i holds the metrics of font i, so both arrays must change
// together.
constexpr std::array<MetricSet, 12> metric_sets = {
    MetricSet::Helvetica,     MetricSet::HelveticaBold,   MetricSet::Helvetica,
    MetricSet::HelveticaBold, MetricSet::TimesRoman,      MetricSet::TimesBold,
    MetricSet::TimesItalic,   MetricSet::TimesBoldItalic, MetricSet::Courier,
    MetricSet::Courier,       MetricSet::Courier,         MetricSet::Courier,
};

}  // namespace

// Bold italic Times is 4 + 2 + 1 = 7, "Times-BoldItalic" in base_names.
MetricsFont standard_font(std::uint32_t base, bool bold, bool italic) {
  return base + 2 * static_cast<std::uint32_t>(italic) + static_cast<std::uint32_t>(bold);
}

std::string_view standard_font_base_name(MetricsFont font) {
  return font < base_names.size() ? base_names[font] : base_names[0];
}

MetricSet metric_set_of(MetricsFont font) {
  return font < metric_sets.size() ? metric_sets[font] : MetricSet::Helvetica;
}

std::span<const std::uint16_t, 256> standard_widths(MetricSet set) {
  return std::span<const std::uint16_t, 256>(detail::standard_width_table[static_cast<int>(set)],
                                             256);
}

std::span<const KernPair> standard_kerning(MetricSet set) {
  return detail::standard_kern_tables[static_cast<int>(set)];
}

float text_width(MetricsFont font, std::uint32_t face, std::string_view text, float size) {
  // Tested first because registered_face_font is 12, past the arrays, and would otherwise be
  // measured as Helvetica. The shaped advances already include the face's kerning.
  if (font == registered_face_font) {
    float sum = 0;
    const auto shaped = shape_cached(face, text);
    for (const ShapedGlyph& glyph : *shaped) sum += glyph.advance;
    return size * sum / 1000;
  }
  const MetricSet set = metric_set_of(font);
  const auto widths = standard_widths(set);
  const auto kerning = standard_kerning(set);
  // The width and kerning tables are indexed by WinAnsi code, so the text is encoded before it is
  // measured.
  const std::string bytes = encode_win_ansi(text);
  // Very long text would overflow 32 bits.
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto left = static_cast<std::uint8_t>(bytes[i]);
    sum += widths[left];
    if (i + 1 < bytes.size() && !kerning.empty()) {
      const auto right = static_cast<std::uint8_t>(bytes[i + 1]);
      const auto found =
          std::lower_bound(kerning.begin(), kerning.end(), KernPair{left, right, 0},
                           [](const KernPair& a, const KernPair& b) {
                             return a.left != b.left ? a.left < b.left : a.right < b.right;
                           });
      if (found != kerning.end() && found->left == left && found->right == right) {
        sum += found->value;
      }
    }
  }
  return static_cast<float>(sum) * size / 1000;
}

}  // namespace pdfedit::fonts
