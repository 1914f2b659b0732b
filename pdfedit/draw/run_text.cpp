/*
 * Unpacks a measured font into font and face and passes the text on with a rotation of 0.
 */
#include "pdfedit/draw/run_text.hpp"

#include "pdfedit/embedding/run_text.hpp"

namespace pdfedit::draw {

void write_text(save::PageContent& content, std::string_view text, fonts::MeasuredFont font,
                float size, float x, float y, const Color& color) {
  embedding::write_run_text(content, text, font.font, font.face, size, x, y, color, 0);
}

}  // namespace pdfedit::draw
