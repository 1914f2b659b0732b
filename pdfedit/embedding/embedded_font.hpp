#pragma once
// The PDF objects of one embedded face: a Type0 font over a CID font of the subset glyphs,
// with its descriptor, font file and ToUnicode CMap. Written once per face per save, after
// every page, from what the pages recorded.
#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"
#include "pdfedit/fonts/font_use.hpp"

class QPDF;

namespace pdfedit::embedding {

// A copy of the face's record, or a fresh one holding only the missing glyph.
fonts::EmbeddedFontUse font_use_for_face(const fonts::FontUseMap& usage, std::uint32_t face);

// Adds the font file, descriptor, CID font and ToUnicode objects (in that order, under the
// next free numbers) and returns the Type0 font dictionary for the caller to store where the
// pages refer to the face; "A font this file uses could not be read." and nothing added when
// the face cannot be subsetted.
base::Result<QPDFObjectHandle> write_embedded_font(QPDF& pdf, std::uint32_t face,
                                                   const fonts::EmbeddedFontUse& use);

}  // namespace pdfedit::embedding
