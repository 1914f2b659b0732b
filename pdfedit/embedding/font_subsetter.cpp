/*
 * Builds a smaller font file from the requested glyphs and, for TrueType, the components they
 * need. subset_font picks the TrueType or CFF path; each cuts the outlines first, has
 * metric_tables rewrite the shared tables for the resulting glyph order, adds its outline tables
 * and hands them all to assemble_sfnt. The glyph order ties the tables together: position i must
 * mean the same glyph in the outlines and in `hmtx`. When a step fails the result is none, not a
 * partial font.
 */
#include "pdfedit/embedding/font_subsetter.hpp"

#include "pdfedit/embedding/cff_subset.hpp"
#include "pdfedit/embedding/glyf_subset.hpp"
#include "pdfedit/fonts/sfnt.hpp"

namespace pdfedit::embedding {

namespace {

base::Bytes copy_of(FontBytes table) { return {table.begin(), table.end()}; }

// The tables both kinds of outline share, rewritten for the glyphs of `order`.
std::optional<std::vector<SfntTable>> metric_tables(FontBytes font,
                                                    std::span<const std::uint16_t> order) {
  auto head = fonts::find_sfnt_table(font, "head");
  auto hhea = fonts::find_sfnt_table(font, "hhea");
  auto maxp = fonts::find_sfnt_table(font, "maxp");
  auto hmtx = fonts::find_sfnt_table(font, "hmtx");
  // The minimum sizes cover the fields patched at fixed offsets here and in subset_truetype,
  // because set_u16 does not check bounds: `head` at 50, `hhea` at 34 and `maxp` at 4.
  if (!head || head->size() < 54 || !hhea || hhea->size() < 36 || !maxp || maxp->size() < 6 ||
      !hmtx) {
    return std::nullopt;
  }
  const auto count = static_cast<std::uint16_t>(order.size());
  const std::uint16_t long_metrics = fonts::read_u16(*hhea, 34);

  std::vector<SfntTable> tables;
  // `head` has to go in first, since subset_truetype patches it through tables->front().
  tables.push_back({"head", copy_of(*head)});
  base::Bytes new_hhea = copy_of(*hhea);
  // Each glyph gets a full four-byte metric below, so the long-metric count equals the glyph
  // count. Reading the old `hmtx` still needs the face's own count, kept in long_metrics.
  set_u16(new_hhea, 34, count);
  tables.push_back({"hhea", std::move(new_hhea)});
  base::Bytes new_hmtx;
  for (const auto glyph : order) {
    const auto metric = horizontal_metric(*hmtx, long_metrics, glyph);
    put_u16(new_hmtx, metric.advance);
    put_u16(new_hmtx, static_cast<std::uint16_t>(metric.left_side_bearing));
  }
  tables.push_back({"hmtx", std::move(new_hmtx)});
  base::Bytes new_maxp = copy_of(*maxp);
  set_u16(new_maxp, 4, count);
  tables.push_back({"maxp", std::move(new_maxp)});
  if (auto name = fonts::find_sfnt_table(font, "name")) tables.push_back({"name", copy_of(*name)});
  // Glyph names would no longer match the glyphs, so only the header stays (version 3).
  if (auto post = fonts::find_sfnt_table(font, "post"); post && post->size() >= 32) {
    base::Bytes header(post->begin(), post->begin() + 32);
    set_u32(header, 0, 0x00030000u);
    tables.push_back({"post", std::move(header)});
  }
  return tables;
}

std::optional<base::Bytes> subset_truetype(FontBytes font, std::span<const std::uint16_t> wanted) {
  auto glyf = fonts::find_sfnt_table(font, "glyf");
  auto loca = fonts::find_sfnt_table(font, "loca");
  auto head = read_head(font);
  auto glyph_count = read_glyph_count(font);
  if (!glyf || !loca || !head || !glyph_count) return std::nullopt;
  auto outlines = subset_glyf(*glyf, *loca, head->index_to_loc_format != 0, *glyph_count, wanted);
  if (!outlines || outlines->glyph_order.size() > 0xFFFF) return std::nullopt;
  // Uses the order subset_glyf returns, not `wanted`, because components joined at its end need
  // metrics too: 3 wanted glyphs with 2 added components give a count of 5.
  auto tables = metric_tables(font, outlines->glyph_order);
  if (!tables) return std::nullopt;
  set_u16(tables->front().data, 50, 1);  // head: long loca offsets
  tables->push_back({"glyf", std::move(outlines->glyf)});
  tables->push_back({"loca", std::move(outlines->loca)});
  // Hinting data is not tied to glyph ids, and the instructions of the kept glyphs may refer to
  // it, so these tables are copied whole when present.
  for (const std::string_view tag : {"cvt ", "fpgm", "prep"}) {
    if (auto table = fonts::find_sfnt_table(font, tag)) tables->push_back({tag, copy_of(*table)});
  }
  return assemble_sfnt(0x00010000u, std::move(*tables));
}

std::optional<base::Bytes> subset_opentype_cff(FontBytes font,
                                               std::span<const std::uint16_t> wanted) {
  auto cff = fonts::find_sfnt_table(font, "CFF ");
  if (!cff) return std::nullopt;
  auto outlines = subset_cff(*cff, wanted);
  if (!outlines) return std::nullopt;
  // No components are added on this path, so row i of `hmtx` belongs to wanted[i].
  auto tables = metric_tables(font, wanted);
  if (!tables) return std::nullopt;
  tables->push_back({"CFF ", std::move(*outlines)});
  return assemble_sfnt(0x4F54544Fu /* OTTO */, std::move(*tables));
}

}  // namespace

std::optional<base::Bytes> subset_font(FontBytes font, const fonts::GlyphRemapper& remapper,
                                       bool cff_outlines) {
  if (!fonts::has_single_font_tag(font) || remapper.new_to_old.empty()) return std::nullopt;
  auto subset = cff_outlines ? subset_opentype_cff(font, remapper.new_to_old)
                             : subset_truetype(font, remapper.new_to_old);
  // A subset is never bigger than its face, but for the room that long loca offsets and full
  // horizontal metrics may take where the face stored them shorter. Anything bigger comes
  // from tables that point into each other.
  const std::uint64_t room = 8 * (std::uint64_t{remapper.new_to_old.size()} + 1);
  // With 10 requested glyphs the room is 8 * 11 = 88 bytes beyond the size of the face.
  if (subset && subset->size() > font.size() + room) return std::nullopt;
  return subset;
}

}  // namespace pdfedit::embedding
