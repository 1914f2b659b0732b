/*
 * Gathers all that the PDF objects of one face need: the reduced font program, widths, descriptor
 * metrics and the ToUnicode CMap. build_font_subset turns exceptions into an empty result around
 * subset_of, which reads the font both through FreeType and straight from its tables. The order of
 * remapper.new_to_old ties the parts together: a glyph's position there is its CID in the widths
 * and in the CMap. Metrics leave here in thousandths of an em, whatever units the font uses.
 */
#include "pdfedit/embedding/font_subset.hpp"

#include <cmath>
#include <cstdio>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "base/utf8.hpp"
#include "pdfedit/embedding/font_subsetter.hpp"
#include "pdfedit/embedding/sfnt_tables.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/freetype_face.hpp"
#include "pdfedit/fonts/sfnt.hpp"

namespace pdfedit::embedding {

namespace {

// The code space covers two-byte codes from 0000 to FFFF, matching the four hex digits that
// append_hex4 writes for each id.
constexpr std::string_view cmap_header =
    "/CIDInit /ProcSet findresource begin\n"
    "12 dict begin\n"
    "begincmap\n"
    "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
    "/CMapName /Adobe-Identity-UCS def\n"
    "/CMapType 2 def\n"
    "1 begincodespacerange\n"
    "<0000> <FFFF>\n"
    "endcodespacerange\n";
constexpr std::string_view cmap_trailer =
    "endcmap\n"
    "CMapName currentdict /CMap defineresource pop\n"
    "end\n"
    "end\n";

void append_hex4(std::string& out, std::uint32_t unit) {
  char digits[5];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(unit & 0xFFFF));
  out += digits;
}

// The text's UTF-16 code units in hexadecimal, without brackets.
std::string utf16_hex(std::string_view text) {
  // For "A" the string is <FEFF0041>: dropping five characters in front and one behind leaves
  // 0041. Empty text leaves nothing, and a character above U+FFFF gives two units.
  const std::string units = encoding::hex_string(encoding::utf16be_with_mark(text));
  return units.substr(5, units.size() - 6);  // "<FEFF" and ">"
}

// The vertical metrics of the descriptor, in font units, as the face states them.
struct VerticalMetrics {
  std::int64_t ascender = 0;
  std::int64_t descender = 0;
  std::int64_t cap_height = 0;
};

// Prefers the OS/2 typographic values when the font asks for them, else hhea, and fills a zero
// from OS/2, first typographic, then Windows values. Ascender and descender fall back separately.
VerticalMetrics vertical_metrics(FontBytes font, const HheaTable& hhea) {
  auto os2 = fonts::find_sfnt_table(font, "OS/2");
  // The reads below reach byte 77, so a shorter table counts as absent.
  if (os2 && os2->size() < 78) os2.reset();
  auto i16 = [&](std::size_t at) -> std::int64_t {
    return static_cast<std::int16_t>(fonts::read_u16(*os2, at));
  };
  VerticalMetrics metrics;
  const std::uint16_t version = os2 ? fonts::read_u16(*os2, 0) : 0;
  // Bit 7 of fsSelection, defined from version 4 on, tells readers to use the typographic metrics.
  if (os2 && version >= 4 && (fonts::read_u16(*os2, 62) & 0x80)) {
    metrics.ascender = i16(68);
    metrics.descender = i16(70);
  } else {
    metrics.ascender = hhea.ascender;
    if (metrics.ascender == 0 && os2) metrics.ascender = i16(68);
    if (metrics.ascender == 0 && os2) metrics.ascender = fonts::read_u16(*os2, 74);
    metrics.descender = hhea.descender;
    if (metrics.descender == 0 && os2) metrics.descender = i16(70);
    // The Windows descent is unsigned and counts downwards, so 400 becomes -400.
    if (metrics.descender == 0 && os2) metrics.descender = -std::int64_t{fonts::read_u16(*os2, 76)};
  }
  // The cap height fills bytes 88 and 89 and exists from version 2 on; without it the ascender
  // stands in.
  metrics.cap_height = os2 && version >= 2 && os2->size() >= 90 ? i16(88) : metrics.ascender;
  return metrics;
}

// Windows symbol subtables (platform 3, encoding 0) are refused because their codes are not
// Unicode text.
bool is_unicode_subtable(FT_CharMap charmap) {
  if (charmap->platform_id == 0) return true;
  if (charmap->platform_id != 3) return false;
  if (charmap->encoding_id == 1) return true;
  const long format = FT_Get_CMap_Format(charmap);
  return charmap->encoding_id == 10 && (format == 12 || format == 13);
}

// Maps each glyph back to one character, merging all usable Unicode subtables. The order of the
// subtables does not matter, as record_glyph_char keeps the lowest code.
ReverseCharMap reverse_char_map(FT_Face face) {
  ReverseCharMap reverse;
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap charmap = face->charmaps[i];
    const long format = FT_Get_CMap_Format(charmap);
    if (!is_unicode_subtable(charmap) || format == 8 || format == 14 || format < 0) continue;
    if (FT_Set_Charmap(face, charmap) != 0) continue;
    // The lookup reads the face's active charmap, so it is valid only after the FT_Set_Charmap
    // above.
    const GlyphLookup lookup = [face](char32_t code) {
      return static_cast<std::uint16_t>(FT_Get_Char_Index(face, code));
    };
    FT_UInt glyph = 0;
    // FreeType signals the end of the characters by setting the glyph to 0.
    for (FT_ULong code = FT_Get_First_Char(face, &glyph); glyph != 0;
         code = FT_Get_Next_Char(face, code, &glyph)) {
      record_glyph_char(lookup, reverse, static_cast<char32_t>(code));
    }
  }
  return reverse;
}

}  // namespace

// With 2048 units per em, 1229 gives 600.1 and so 600. Halves round away from zero. units_per_em
// must not be 0, which subset_of ensures by its range check.
std::int64_t to_thousandths(std::int64_t value, std::uint16_t units_per_em) {
  const float scaled = static_cast<float>(value) * 1000.0f / static_cast<float>(units_per_em);
  return static_cast<std::int64_t>(std::round(scaled));
}

std::string subset_tag(std::uint32_t face, std::span<const std::uint16_t> new_to_old) {
  std::uint64_t x = std::uint64_t{face} * 2654435761u + 12345u;
  // Each glyph in order stirs the number, so that another subset of the face, as a later save
  // of the same file makes, gets another name and readers never take one for the other.
  for (const std::uint16_t glyph : new_to_old) {
    x = (x ^ glyph) * 0x100000001B3u;
    // Multiplication carries only upwards; this folds high bits down to where the letters are
    // taken from.
    x ^= x >> 29;
  }
  std::string tag;
  // Base 26 with the lowest digit first: 27 would give BBAAAA.
  for (int i = 0; i < 6; ++i) {
    tag += static_cast<char>('A' + x % 26);
    x /= 26;
  }
  return tag;
}

// Control characters, surrogates and codes past U+10FFFF are skipped. When space and U+00A0 share
// a glyph, U+0020 is kept whichever comes first.
void record_glyph_char(const GlyphLookup& subtable, ReverseCharMap& reverse, char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return;
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return;
  const std::uint16_t glyph = subtable(code);
  if (glyph == 0) return;
  auto [at, inserted] = reverse.try_emplace(glyph, code);
  if (!inserted && code < at->second) at->second = code;
}

// Each call resumes after the last position and passes over glyphs with no known text. Recorded
// text is looked up by new id and wins over the font's own mapping, which is looked up by old
// glyph number.
std::optional<std::pair<std::uint16_t, std::string>> next_tounicode_entry(ToUnicodeWalk& walk) {
  const auto& order = walk.use.remapper.new_to_old;
  while (walk.position < order.size()) {
    const auto id = static_cast<std::uint16_t>(walk.position);
    const std::uint16_t glyph = order[walk.position++];
    if (auto text = walk.use.glyph_text.find(id); text != walk.use.glyph_text.end()) {
      return std::pair{id, text->second};
    }
    if (auto code = walk.reverse.find(glyph); code != walk.reverse.end()) {
      std::string text;
      base::append_utf8(text, code->second);
      return std::pair{id, std::move(text)};
    }
  }
  return std::nullopt;
}

// A bfchar block may hold at most 100 entries and states its count up front, so 250 entries become
// blocks of 100, 100 and 50. No entries, no block.
std::string tounicode_cmap(const std::map<std::uint16_t, std::string>& entries) {
  std::string out(cmap_header);
  std::size_t left = entries.size();
  std::size_t in_block = 0;
  for (const auto& [id, text] : entries) {
    if (in_block == 0) {
      in_block = std::min<std::size_t>(left, 100);
      out += std::to_string(in_block) + " beginbfchar\n";
    }
    out += '<';
    append_hex4(out, id);
    out += "> <";
    out += utf16_hex(text);
    out += ">\n";
    --left;
    if (--in_block == 0) out += "endbfchar\n";
  }
  out += cmap_trailer;
  return out;
}

namespace {

std::optional<FontSubset> subset_of(std::uint32_t face, const fonts::EmbeddedFontUse& use) {
  const std::shared_ptr<const fonts::LoadedFace> loaded = fonts::registered_face(face);
  if (!loaded || !loaded->data) return std::nullopt;
  const FontBytes font(*loaded->data);
  auto parsed = fonts::FreeTypeFace::open(font);
  auto head = read_head(font);
  auto hhea = read_hhea(font);
  if (!parsed || !head || !hhea || head->units_per_em < 16 || head->units_per_em > 16384) {
    return std::nullopt;
  }

  auto program = subset_font(font, use.remapper, loaded->cff_outlines);
  if (!program) return std::nullopt;

  const std::uint16_t em = head->units_per_em;
  FontSubset subset;
  subset.font_program = std::move(*program);
  subset.cff_outlines = loaded->cff_outlines;
  const auto hmtx = fonts::find_sfnt_table(font, "hmtx").value_or(FontBytes{});
  // Metrics are read by old glyph number but stored in subset order, so widths[i] belongs to CID
  // i.
  for (const auto glyph : use.remapper.new_to_old) {
    subset.widths.push_back(
        to_thousandths(horizontal_metric(hmtx, hhea->number_of_hmetrics, glyph).advance, em));
  }

  const ReverseCharMap reverse = reverse_char_map(parsed->get());
  std::map<std::uint16_t, std::string> entries;
  ToUnicodeWalk walk{use, reverse};
  while (auto entry = next_tounicode_entry(walk)) entries.insert(std::move(*entry));

  auto post = fonts::find_sfnt_table(font, "post");
  // The italic angle and the fixed-pitch field read below end at byte 16.
  if (post && post->size() < 16) post.reset();
  // Descriptor flags: 32 is nonsymbolic, 1 fixed pitch, 64 italic, so an italic monospaced face
  // gets 97.
  subset.flags = 32;
  if (post && fonts::read_u32(*post, 12) != 0) subset.flags |= 1;
  if (loaded->italic) subset.flags |= 64;
  subset.font_name = subset_tag(face, use.remapper.new_to_old) + "+" + loaded->postscript_name;
  subset.bbox = {to_thousandths(head->x_min, em), to_thousandths(head->y_min, em),
                 to_thousandths(head->x_max, em), to_thousandths(head->y_max, em)};
  const VerticalMetrics vertical = vertical_metrics(font, *hhea);
  subset.ascent = to_thousandths(vertical.ascender, em);
  subset.descent = to_thousandths(vertical.descender, em);
  subset.cap_height = to_thousandths(vertical.cap_height, em);
  // The angle is signed 16.16 fixed point: 0xFFF48000 is -753664, and divided by 65536 that is
  // -11.5. Without the signed cast it would come out as a large positive number.
  subset.italic_angle =
      post ? static_cast<float>(static_cast<std::int32_t>(fonts::read_u32(*post, 4))) / 65536.0f
           : 0.0f;
  subset.to_unicode = tounicode_cmap(entries);
  return subset;
}

}  // namespace

std::optional<FontSubset> build_font_subset(std::uint32_t face, const fonts::EmbeddedFontUse& use) {
  // A face that wants more memory than there is fails like any unreadable face.
  try {
    return subset_of(face, use);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pdfedit::embedding
