#pragma once

// Embedded faces written once per save from the glyphs every page showed.

#include <cstdint>
#include <map>
#include <memory>
#include <set>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"

class QPDF;

namespace pdfedit::fonts {

// The glyphs one embedded face has shown so far in a save, with the text each stands for.
struct EmbeddedFontUse {
  std::map<std::uint32_t, std::u32string> glyphs;  // glyph id -> characters
  bool operator==(const EmbeddedFontUse&) const = default;
};

// Face index -> use, shared by every page of one save.
using FontUseMap = std::map<std::uint32_t, EmbeddedFontUse>;

const EmbeddedFontUse* font_use_for_face(const FontUseMap& uses, std::uint32_t face);

// Adds the face's font program and its companions and returns the Type0 font dictionary for the
// caller to store where pages already refer to it.
base::Result<QPDFObjectHandle> write_embedded_font(QPDF& pdf, std::uint32_t face,
                                                   const EmbeddedFontUse* use);

}  // namespace pdfedit::fonts
