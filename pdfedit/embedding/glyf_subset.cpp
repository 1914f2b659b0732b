#include "pdfedit/embedding/glyf_subset.hpp"

#include <unordered_map>
#include <unordered_set>

#include "pdfedit/fonts/font_reader.hpp"

namespace pdfedit::embedding {

namespace {

using fonts::FontReader;

constexpr std::uint16_t args_are_words = 0x0001;
constexpr std::uint16_t have_scale = 0x0008;
constexpr std::uint16_t more_components = 0x0020;
constexpr std::uint16_t have_x_and_y_scale = 0x0040;
constexpr std::uint16_t have_two_by_two = 0x0080;

// Offsets of the glyph-index fields of a composite glyph's components; none when malformed.
std::optional<std::vector<std::size_t>> component_fields(FontBytes glyph) {
  const FontReader reader(glyph);
  std::vector<std::size_t> fields;
  std::uint64_t at = 10;
  std::uint16_t flags = 0;
  do {
    if (!reader.holds(at, 4)) return std::nullopt;
    flags = *reader.u16(at);
    fields.push_back(at + 2);
    at += 4 + ((flags & args_are_words) ? 4 : 2);
    if (flags & have_scale) {
      at += 2;
    } else if (flags & have_x_and_y_scale) {
      at += 4;
    } else if (flags & have_two_by_two) {
      at += 8;
    }
    if (at > reader.size()) return std::nullopt;
  } while (flags & more_components);
  return fields;
}

}  // namespace

std::optional<GlyfSubset> subset_glyf(FontBytes glyf, FontBytes loca, bool long_loca,
                                      std::uint16_t glyph_count,
                                      std::span<const std::uint16_t> new_to_old) {
  const FontReader offsets(loca);
  const std::uint64_t entry = long_loca ? 4 : 2;
  if (!offsets.holds(0, entry * (std::uint64_t{glyph_count} + 1))) return std::nullopt;
  auto location = [&](std::uint64_t index) -> std::uint64_t {
    return long_loca ? *offsets.u32(entry * index) : 2 * std::uint64_t{*offsets.u16(entry * index)};
  };
  const FontReader outlines(glyf);
  // A glyph the face lacks, or whose range is empty or out of order, is drawn as nothing.
  auto glyph_bytes = [&](std::uint16_t glyph) -> FontBytes {
    if (glyph >= glyph_count) return {};
    const std::uint64_t begin = location(glyph), end = location(glyph + 1u);
    if (end <= begin || end - begin < 10) return {};
    return outlines.span(begin, end - begin).value_or(FontBytes{});
  };

  GlyfSubset subset;
  subset.glyph_order.assign(new_to_old.begin(), new_to_old.end());
  std::unordered_map<std::uint16_t, std::uint16_t> subset_id;
  for (std::size_t i = 0; i < new_to_old.size(); ++i) subset_id.try_emplace(new_to_old[i], i);

  // The glyphs of a well-formed face never overlap, so their outlines together fit in its
  // table; a face whose offsets overlap or repeat would otherwise grow without bound.
  std::unordered_set<std::uint16_t> copied;
  std::uint64_t copied_bytes = 0;

  // The order grows while it is walked: components join at the end and are walked in turn.
  for (std::size_t i = 0; i < subset.glyph_order.size(); ++i) {
    put_u32(subset.loca, static_cast<std::uint32_t>(subset.glyf.size()));
    const std::uint16_t face_glyph = subset.glyph_order[i];
    const FontBytes source = glyph_bytes(face_glyph);
    if (source.empty()) continue;
    if (copied.insert(face_glyph).second) {
      copied_bytes += source.size();
      if (copied_bytes > glyf.size()) return std::nullopt;
    }
    base::Bytes glyph(source.begin(), source.end());
    if (*FontReader(source).i16(0) < 0) {
      auto fields = component_fields(source);
      if (!fields) return std::nullopt;
      for (const std::size_t field : *fields) {
        // A component the face lacks joins as a glyph of its own, which is empty.
        const std::uint16_t component = *FontReader(source).u16(field);
        auto [found, added] = subset_id.try_emplace(component, subset.glyph_order.size());
        if (added) {
          if (subset.glyph_order.size() >= 0xFFFF) return std::nullopt;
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
