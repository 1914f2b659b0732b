#include "pdfedit/fonts/embedded_font_writer.hpp"

namespace pdfedit::fonts {

const EmbeddedFontUse* font_use_for_face(const FontUseMap& uses, std::uint32_t face) {
  auto found = uses.find(face);
  return found == uses.end() ? nullptr : &found->second;
}

// Stand-in until embedding lands: nothing reserves a face yet, so this is never reached.
base::Result<QPDFObjectHandle> write_embedded_font(QPDF&, std::uint32_t, const EmbeddedFontUse*) {
  return base::fail("A font this file uses could not be read.");
}

}  // namespace pdfedit::fonts
