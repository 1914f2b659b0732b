#include "pdfedit/fonts/embedded_font_writer.hpp"

namespace pdfedit::fonts {

const embedding::EmbeddedFontUse* font_use_for_face(const embedding::FontUseMap& uses,
                                                    std::uint32_t face) {
  auto found = uses.find(face);
  return found == uses.end() ? nullptr : &found->second;
}

// Stand-in until the font objects are written: nothing reserves a face yet.
base::Result<QPDFObjectHandle> write_embedded_font(QPDF&, std::uint32_t,
                                                   const embedding::EmbeddedFontUse*) {
  return base::fail("A font this file uses could not be read.");
}

}  // namespace pdfedit::fonts
