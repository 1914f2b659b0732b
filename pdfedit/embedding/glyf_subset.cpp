#include "pdfedit/embedding/glyf_subset.hpp"

#include <unordered_map>

#include "pdfedit/fonts/sfnt.hpp"

namespace pdfedit::embedding {

namespace {

constexpr std::uint16_t args_are_words = 0x0001;
constexpr std::uint16_t have_scale = 0x0008;
constexpr std::uint16_t more_components = 0x0020;
constexpr std::uint16_t have_x_and_y_scale = 0x0040;
constexpr std::uint16_t have_two_by_two = 0x0080;

// Offsets of the glyph-index fields of a composite glyph's components; none when malformed.
std::optional<std::vector<std::size_t>> component_fields(FontBytes glyph) {
  std::vector<std::size_t> fields;
  std::size_t at = 10;
  std::uint16_t flags = 0;
  do {
    if (at + 4 > glyph.size()) return std::nullopt;
    flags = fonts::read_u16(glyph, at);
    fields.push_back(at + 2);
    at += 4 + ((flags & args_are_words) ? 4 : 2);
    if (flags & have_scale) {
      at += 2;
    } else if (flags & have_x_and_y_scale) {
      at += 4;
    } else if (flags & have_two_by_two) {
      at += 8;
    }
    if (at > glyph.size()) return std::nullopt;
  } while (flags & more_components);
  return fields;
}

}  // namespace

std::optional<GlyfSubset> subset_glyf(FontBytes glyf, FontBytes loca, bool long_loca,
                                      std::uint16_t glyph_count,
                                      std::span<const std::uint16_t> new_to_old) {
  const std::size_t entry = long_loca ? 4 : 2;
  if (loca.size() < entry * (static_cast<std::size_t>(glyph_count) + 1)) return std::nullopt;
  auto location = [&](std::size_t index) -> std::size_t {
    return long_loca ? fonts::read_u32(loca, entry * index)
                     : 2 * static_cast<std::size_t>(fonts::read_u16(loca, entry * index));
  };
  auto glyph_bytes = [&](std::uint16_t glyph) -> FontBytes {
    if (glyph >= glyph_count) return {};
    const std::size_t begin = location(glyph), end = location(glyph + 1u);
    if (end <= begin || end > glyf.size() || end - begin < 10) return {};
    return glyf.subspan(begin, end - begin);
  };

  GlyfSubset subset;
  subset.glyph_order.assign(new_to_old.begin(), new_to_old.end());
  std::unordered_map<std::uint16_t, std::uint16_t> subset_id;
  for (std::size_t i = 0; i < new_to_old.size(); ++i) subset_id.try_emplace(new_to_old[i], i);

  // The order grows while it is walked: components join at the end and are walked in turn.
  for (std::size_t i = 0; i < subset.glyph_order.size(); ++i) {
    put_u32(subset.loca, static_cast<std::uint32_t>(subset.glyf.size()));
    const FontBytes source = glyph_bytes(subset.glyph_order[i]);
    if (source.empty()) continue;
    base::Bytes glyph(source.begin(), source.end());
    if (static_cast<std::int16_t>(fonts::read_u16(source, 0)) < 0) {
      auto fields = component_fields(source);
      if (!fields) return std::nullopt;
      for (const std::size_t field : *fields) {
        const std::uint16_t component = fonts::read_u16(source, field);
        if (component >= glyph_count) return std::nullopt;
        auto [found, added] = subset_id.try_emplace(component, subset.glyph_order.size());
        if (added) {
          if (subset.glyph_order.size() > 0xFFFF) return std::nullopt;
          subset.glyph_order.push_back(component);
        }
        set_u16(glyph, field, found->second);
      }
    }
    subset.glyf.insert(subset.glyf.end(), glyph.begin(), glyph.end());
    while (subset.glyf.size() % 4 != 0) subset.glyf.push_back(0);
  }
  put_u32(subset.loca, static_cast<std::uint32_t>(subset.glyf.size()));
  return subset;
}

}  // namespace pdfedit::embedding
