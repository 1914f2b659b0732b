#include "pdf/view/mark_text.hpp"

#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdfedit/encoding/pdf_strings.hpp"
#include "pdfedit/fonts/font_registry.hpp"
#include "pdfedit/fonts/standard_metrics.hpp"
#include "pdfedit/text/white_space.hpp"

namespace pdf::view {

namespace {

constexpr float kDegrees = 0.017453292f;

bool printable_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// Every standard font encodes printable ASCII, so such text needs no search for a font.
pdfedit::FontChoice font_for(const RunStyle& style, std::string_view text) {
  if (!std::holds_alternative<pdfedit::Embedded>(style.family) && printable_ascii(text))
    return style.family;
  return pdfedit::fonts::resolve_run_font(style.family, style.bold, style.italic, text);
}

// Draws the glyphs from the bake that suits the size, each where the font's own advances put
// it: a smaller bake's advances are whole pixels of its size, and the toolkit would also move
// each glyph to a whole pixel. The page's scissor clips the run after it is turned. Gives the
// run's width.
float draw_glyphs(ImDrawList& painter, ImFont& font, float size, ImVec2 at, ImU32 colour,
                  std::string_view text) {
  const ImFont* bake = shell::screen_font_at(&font, size);
  const float advance_scale = size / font.FontSize;
  const float scale = size / bake->FontSize;
  float x = at.x;
  for (char32_t c : base::utf8_code_points(text)) {
    const ImWchar w = c <= 0xFFFF ? static_cast<ImWchar>(c) : IM_UNICODE_CODEPOINT_INVALID;
    const ImFontGlyph* glyph = bake->FindGlyph(w);
    if (glyph && glyph->Visible) {
      painter.PrimReserve(6, 4);
      painter.PrimRectUV({x + glyph->X0 * scale, at.y + glyph->Y0 * scale},
                         {x + glyph->X1 * scale, at.y + glyph->Y1 * scale}, {glyph->U0, glyph->V0},
                         {glyph->U1, glyph->V1}, colour);
    }
    x += font.GetCharAdvance(w) * advance_scale;
  }
  return x - at.x;
}

}  // namespace

void paint_run_text(ImDrawList& painter, const PageTransform& transform, std::string_view text,
                    TextAnchor anchor, float size, const ScreenColour& colour,
                    const RunStyle& style) {
  if (text.empty()) return;
  const float t = std::max(size * transform.zoom, 1.0f);
  const pdfedit::FontChoice choice = font_for(style, text);
  ImFont* font =
      shell::screen_font(shell::screen_font_family(choice, style.bold, style.italic), text);
  if (!font) font = ImGui::GetFont();
  const float em_size = shell::toolkit_size_for_em(font, t);  // its em at the run's size
  const float scale = em_size / font->FontSize;
  const float ascent = font->Ascent > 0 ? font->Ascent * scale : 0.8f * t;

  const ImVec2 p = to_screen(transform, {anchor.x, anchor.y});
  const ImVec2 o = to_screen(transform, {0, 0});
  const ImVec2 e = to_screen(transform, {1, 0});
  const float phi = std::atan2(e.y - o.y, e.x - o.x);
  const float r = phi - anchor.angle * kDegrees;
  const float c = std::cos(r);
  const float s = std::sin(r);
  const ImVec2 corner{p.x + ascent * s, p.y - ascent * c};

  const ImU32 col = toolkit_colour(colour);
  const int first = painter.VtxBuffer.Size;
  const float drawn = draw_glyphs(painter, *font, em_size, corner, col, text);
  // The screen font's advances differ from the file's: the run is stretched to the width it
  // has in the file, so runs laid side by side by the file's metrics neither gap nor overlap.
  const pdfedit::fonts::MeasuredFont measured =
      pdfedit::fonts::metrics_font_for(choice, style.bold, style.italic);
  const float w =
      pdfedit::fonts::text_width(measured.font, measured.face, text, size) * transform.zoom;
  const float stretch = drawn > 0 && w > 0 ? w / drawn : 1.0f;
  if (r != 0 || stretch != 1.0f) {
    for (int i = first; i < painter.VtxBuffer.Size; ++i) {
      ImVec2& v = painter.VtxBuffer[i].pos;
      const float dx = (v.x - corner.x) * stretch;
      const float dy = v.y - corner.y;
      v = {corner.x + dx * c - dy * s, corner.y + dx * s + dy * c};
    }
  }

  if (style.underline && !pdfedit::text::is_blank(text)) {
    const ImVec2 q{p.x - 0.12f * t * s, p.y + 0.12f * t * c};
    painter.AddLine(q, {q.x + w * c, q.y + w * s}, col, std::max(0.05f * t, 1.0f));
  }
}

}  // namespace pdf::view
