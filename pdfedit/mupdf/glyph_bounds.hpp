#pragma once

// Glyph bounds while MuPDF interprets text for us.
//
// MuPDF's interpreter bounds every glyph's outline as it places it, to keep a text object's
// bounds; reading a page's words and removing words never use those bounds, and each outline
// bounding takes a turn at the font tables that every thread shares (a fifth of a page's
// reading). While an `OutlineBoundsUnused` stands on a thread, such a bounding is answered with
// the font's box through the glyph's matrix instead. A sound font's box holds all its outlines,
// so a group or a pattern the interpreter sizes by it still covers the text. A broken font's
// box may fall short, which loses nothing of these two readings: the word filter reads no
// bounds, and the word reader draws no groups or clips; only the cells of a pattern painted
// through such text, decoration the reader would take once per cell, may be cut shorter.
//
// Glyph advances, which the word filter asks for glyph by glyph, are kept while one stands, and
// the fonts met are held until the last one on the thread goes: the contexts they were met with
// must outlive it.

extern "C" {
#include <mupdf/fitz.h>
}

namespace pdfedit::mupdf {

class OutlineBoundsUnused {
 public:
  OutlineBoundsUnused();
  ~OutlineBoundsUnused();
  OutlineBoundsUnused(const OutlineBoundsUnused&) = delete;
  OutlineBoundsUnused& operator=(const OutlineBoundsUnused&) = delete;
};

// The outline's own box, whether or not an `OutlineBoundsUnused` stands. Throws as MuPDF does.
fz_rect bound_glyph_outline(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);

}  // namespace pdfedit::mupdf
