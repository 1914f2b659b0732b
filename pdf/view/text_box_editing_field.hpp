#pragma once

// The field a text box is typed into in place. The toolkit's own field draws one font at one
// size, so this one lays the box's runs out with their own fonts, sizes and underlines and keeps
// its caret, selection and undo in stb_textedit's state. Positions are characters (Unicode
// scalar values) of the box's joined text, as the run editing counts them.

#include <imgui.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pdfedit/model/mark.hpp"

namespace pdf::view {

// What `text_box_layouter` is given when the field is built for a frame.
struct LayouterInputs {
  std::vector<pdfedit::TextRun> runs;  // as they were when the frame began
  float screen_size = 0;               // the box's font size on screen, pixels
  float font_size = 0;                 // the box's own size, points
  pdfedit::FontChoice family;          // the box's own family
  ImU32 colour = IM_COL32_BLACK;
};

struct LaidGlyph {
  char32_t c = 0;
  float x = 0;        // from the row's left edge
  float advance = 0;  // 0 for a line break
  ImFont* font = nullptr;
  float size = 0;  // pixels
  bool underline = false;
};

struct LaidRow {
  std::size_t first = 0;  // glyph index
  std::size_t count = 0;  // glyphs, the row's closing line break included
  float top = 0;          // from the field's top
  float height = 0;
  float baseline = 0;  // from the field's top
  float width = 0;
};

// One glyph per character and at least one row.
struct LaidText {
  std::vector<LaidGlyph> glyphs;
  std::vector<LaidRow> rows;
  float height = 0;
};

// The runs laid out for the field: each run in its own screen font and size; when `text` is
// no longer the runs' text (typed since the frame began), the whole text plain in the box's
// family. Rows break at line breaks and wrap at spaces (inside a word when it has none) to
// `wrap_width`.
LaidText text_box_layouter(const LayouterInputs& inputs, std::u32string_view text,
                           float wrap_width);

struct TextBoxField;
std::shared_ptr<TextBoxField> make_text_box_field();

// What the field is given for one frame.
struct FieldFrame {
  ImVec2 origin;  // its top-left corner on screen
  float width = 0;           // where its rows wrap
  bool keyboard = false;     // it takes keys and typed characters this frame
  bool line_break = false;   // Shift+Enter, taken before the field
  bool pressed = false;      // the primary button went down over it
  bool double_click = false;
  bool mouse_down = false;
  bool shift = false;
  ImVec2 pointer;
};

struct FieldAnswer {
  std::string text;
  std::size_t lo = 0;  // selection, or the caret at lo
  std::size_t hi = 0;
  float height = 0;  // of the laid-out text
  float width = 0;   // of its widest row
};

// Takes `text` (the runs' joined text) when it differs from the field's, applies the frame's
// keys, characters and pointer, and draws the text with its selection and caret.
FieldAnswer run_text_box_field(TextBoxField& field, std::string_view text,
                               const LayouterInputs& inputs, const FieldFrame& frame,
                               ImDrawList& painter);

// Puts the caret at the end of the text (a box just made, or one opened again).
void place_caret_at_end(TextBoxField& field);

}  // namespace pdf::view
