#pragma once

// A multi-line text field whose lines wrap at its width. Dear ImGui 1.86 breaks a field's lines
// only where the text has a line break, so the field shows a copy of its value with a line
// break put in before each word that would run past the edge ("soft" breaks) and takes them
// out again from what the user types. The value never holds a break the user did not type.
//
// "Sworn at Sydney on 1 May" in a field 12 characters wide is shown as "Sworn at \nSydney on 1
// \nMay": soft breaks before value offsets 9 and 21. A word longer than a line is broken
// between two of its characters; spaces at the edge stay at the end of their line.

#include <imgui.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

struct WrappedLines {
  std::string shown;                // the value with a '\n' put in at each soft break
  std::vector<std::size_t> breaks;  // value offsets, ascending, before which a soft break stands
};

// The width a character takes on its line, by its Unicode code point.
using CharAdvance = std::function<float(unsigned int)>;

WrappedLines wrap_lines(std::string_view value, float width, const CharAdvance& advance);

// Where the caret at this value offset stands in the shown text: at the start of the line
// that a soft break opens.
std::size_t shown_offset(const std::vector<std::size_t>& breaks, std::size_t value_offset);

// The value's text between two offsets of the shown text, without the soft breaks.
std::string value_between(const WrappedLines& lines, std::size_t shown_from, std::size_t shown_to);

struct EditedValue {
  std::string value;
  std::size_t caret = 0;  // value offset
};

// The value the user's edit of `before.shown` into `edited` leaves, the caret (at
// `edited_caret` in `edited`) with it. The soft breaks the edit did not touch are taken out;
// one the user deleted alone deletes the character beside it instead, the one before when
// `backward` (a Backspace at the start of a wrapped line joins nothing: the line is full).
EditedValue value_after_edit(const WrappedLines& before, std::string_view edited,
                             std::size_t edited_caret, bool backward);

// InputTextMultiline with its lines wrapped; true in the frame the value changed. Undo reaches
// back to the last time the lines were wrapped anew; what is copied or cut is the value's text.
bool wrapped_text_box(const char* id, std::string& value, ImVec2 size);

}  // namespace ui
