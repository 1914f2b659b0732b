#pragma once

// Embedded faces written once per save from the glyphs every page showed.

#include <cstdint>

#include <qpdf/QPDFObjectHandle.hh>

#include "base/result.hpp"
#include "pdfedit/embedding/font_use.hpp"

class QPDF;

namespace pdfedit::fonts {

const embedding::EmbeddedFontUse* font_use_for_face(const embedding::FontUseMap& uses,
                                                    std::uint32_t face);

// Adds the face's font program and its companions and returns the Type0 font dictionary for the
// caller to store where pages already refer to it; "A font this file uses could not be read."
base::Result<QPDFObjectHandle> write_embedded_font(QPDF& pdf, std::uint32_t face,
                                                   const embedding::EmbeddedFontUse* use);

}  // namespace pdfedit::fonts
