#pragma once

// Glyph metrics kept while MuPDF interprets text for us.
//
// MuPDF's interpreter bounds every glyph as it places it and asks for its advance, glyph by
// glyph; each bounding takes a turn at the font tables that every thread shares. While a
// `KeepGlyphMetrics` stands on a thread, MuPDF's answers are kept for the thread: a glyph's box
// in glyph space, which MuPDF turns through each placing's matrix itself, and its advance. The
// answers given are MuPDF's own. The fonts met are held until the last one on the thread goes:
// the contexts they were met with must outlive it.

namespace pdfedit::mupdf {

class KeepGlyphMetrics {
 public:
  KeepGlyphMetrics();
  ~KeepGlyphMetrics();
  KeepGlyphMetrics(const KeepGlyphMetrics&) = delete;
  KeepGlyphMetrics& operator=(const KeepGlyphMetrics&) = delete;
};

}  // namespace pdfedit::mupdf
