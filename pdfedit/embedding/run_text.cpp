/*
 * Turns a run of text into PDF text operators appended to the page's `over` stream. Standard fonts
 * take a short path: encode, then one Tj. Registered faces are shaped, their glyphs recorded in
 * the page's font_use map under subset ids, and then written as TJ arrays with position
 * corrections. Both paths note the font in content.fonts, and both return before writing any
 * operator when there is nothing to show, so each BT gets its ET.
 */
#include "pdfedit/embedding/run_text.hpp"

#include <cmath>
#include <cstdio>
#include <vector>

#include "base/utf8.hpp"
#include "pdfedit/content/primitives.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/shaping.hpp"
#include "pdfedit/fonts/win_ansi.hpp"

namespace pdfedit::embedding {

namespace {

using content::fmt_pdf_number;

// "BT /<resource> <size> Tf c s -s c x y Tm", with no line break after it.
void begin_text(std::string& out, std::string_view resource, float size, float x, float y,
                float rotation) {
  // Converts degrees to radians. At 90 degrees c is about 0 and s is 1, so the matrix is roughly 0
  // 1 -1 0 x y and the text runs up the page.
  const float angle = rotation * 0.017453292f;
  const float s = std::sin(angle), c = std::cos(angle);
  out += "BT /";
  out += resource;
  out += ' ';
  out += fmt_pdf_number(size);
  out += " Tf";
  for (const float value : {c, s, -s, c, x, y}) {
    out += ' ';
    out += fmt_pdf_number(value);
  }
  out += " Tm";
}

// A shaped glyph as it will be written: its subset id, and distances in thousandths of the font
// size.
struct KeptGlyph {
  std::uint16_t id = 0;
  bool one_character = false;
  float advance = 0, x_offset = 0, y_offset = 0, width = 0;
};

// Renumbers and records the shaped glyphs in the face's use record of the save.
std::vector<KeptGlyph> record_glyphs(fonts::FontUseMap& usage, std::uint32_t face,
                                     const fonts::ShapedText& shaped) {
  // The record for a face is created on first use and then shared by later runs, so a glyph keeps
  // one subset id across them.
  auto found = usage.find(face);
  if (found == usage.end()) found = usage.emplace(face, fonts::new_font_use()).first;
  fonts::EmbeddedFontUse& use = found->second;
  std::vector<KeptGlyph> kept;
  kept.reserve(shaped.size());
  for (const auto& glyph : shaped) {
    const std::uint16_t id = fonts::subset_glyph_for_text(use, glyph.glyph, glyph.text);
    // A ligature standing for three characters and a glyph with empty text both fail this test,
    // and write_run_text then adds ActualText.
    kept.push_back({id, base::utf8_code_points(glyph.text).size() == 1, glyph.advance,
                    glyph.x_offset, glyph.y_offset, glyph.width});
  }
  return kept;
}

void write_glyphs(std::string& out, const std::vector<KeptGlyph>& glyphs, float size) {
  std::string pending;
  float rise = 0;
  auto flush = [&] {
    if (pending.empty()) return;
    out += " [" + pending + "] TJ";
    pending.clear();
  };
  for (const auto& glyph : glyphs) {
    if (std::fabs(glyph.y_offset - rise) > 0.01f) {
      // Ts is an operator and cannot stand inside a TJ array, so the glyphs gathered so far go out
      // first, at the old rise. Ts takes unscaled units: size 12 with an offset of 250 gives 3.
      flush();
      out += ' ' + fmt_pdf_number(size * glyph.y_offset / 1000) + " Ts";
      rise = glyph.y_offset;
    }
    // TJ subtracts its numbers from the pen position, so the negated offset moves the glyph right.
    if (std::fabs(glyph.x_offset) > 0.01f) pending += fmt_pdf_number(-glyph.x_offset) + ' ';
    char code[8];
    // Two-byte codes in four hex digits: id 10 becomes <000A>. With the space and the terminator
    // this fills the eight bytes exactly.
    std::snprintf(code, sizeof code, "<%04X> ", glyph.id);
    pending += code;
    // The viewer advances by the declared width; this makes the pen move by the shaped advance.
    const float correction = glyph.x_offset + glyph.width - glyph.advance;
    if (std::fabs(correction) > 0.01f) pending += fmt_pdf_number(correction) + ' ';
  }
  flush();
  // Text rise outlasts ET, so it must be put back or later text would be shifted.
  if (rise != 0) out += " 0 Ts";
}

}  // namespace

void write_run_text(content::PageContent& content, std::string_view text, fonts::MetricsFont font,
                    std::uint32_t face, float size, float x, float y, const Color& color,
                    float rotation) {
  std::string& out = content.over;
  if (font < fonts::registered_face_font) {
    const std::string bytes = fonts::encode_win_ansi(text);
    if (bytes.empty()) return;
    content.fonts.insert({font, 0});
    content::write_fill_color(out, color);
    begin_text(out, "KqF" + std::to_string(font), size, x, y, rotation);
    out += ' ' + encoding::hex_string(bytes) + " Tj ET\n";
    return;
  }

  const auto shaped = fonts::shape_cached(face, text);
  if (!content.font_use) content.font_use = std::make_shared<fonts::FontUseMap>();
  // Recording comes before writing because the codes written are the subset ids it assigns.
  const std::vector<KeptGlyph> glyphs =
      shaped ? record_glyphs(*content.font_use, face, *shaped) : std::vector<KeptGlyph>{};
  if (glyphs.empty()) return;
  content.fonts.insert({fonts::registered_face_font, face});
  content::write_fill_color(out, color);
  // Ligatures and glyphs without characters would lose or garble the text; the span keeps it.
  bool span = false;
  for (const auto& glyph : glyphs) span = span || !glyph.one_character;
  if (span) {
    // The marked span opens before BT and closes after ET, so the two pairs nest properly.
    out += "/Span <</ActualText " + encoding::hex_string(encoding::utf16be_with_mark(text)) +
           ">> BDC ";
  }
  begin_text(out, "KqE" + std::to_string(face), size, x, y, rotation);
  write_glyphs(out, glyphs, size);
  out += " ET";
  if (span) out += " EMC";
  out += '\n';
}

void write_text(content::PageContent& content, std::string_view text, fonts::MeasuredFont font,
                float size, float x, float y, const Color& color) {
  write_run_text(content, text, font.font, font.face, size, x, y, color, 0);
}

}  // namespace pdfedit::embedding
