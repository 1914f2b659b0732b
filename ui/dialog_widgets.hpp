#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The row of buttons at the foot of a dialog, and the captioned inputs of the
// certification form.
namespace ui {

struct MainButton {
  std::string_view caption;
  bool enabled = true;
};

// Draws the row flush right, 20 units below what came before: the main button
// leftmost, then `others` in order. Returns the position of the button clicked
// this frame: 0 for the main button, k for the k-th of `others`. A disabled
// main button is never returned.
std::optional<std::size_t> dialog_buttons(MainButton main,
                                          std::span<const std::string_view> others);
std::optional<std::size_t> dialog_buttons(MainButton main,
                                          std::initializer_list<std::string_view> others = {});

// How wide the row of these captions is at its narrowest.
float dialog_buttons_width(std::initializer_list<std::string_view> captions);

// A caption over a combo box of fixed options kept apart from other combo
// boxes by `identifier`. Returns true when the user picked an option other
// than `value`, which then holds a copy of it.
bool labelled_choice(std::string_view caption, std::string& value, std::string_view identifier,
                     std::span<const std::string_view> options);
bool labelled_choice(std::string_view caption, std::string& value, std::string_view identifier,
                     std::initializer_list<std::string_view> options);

// A caption over a one-line text field filling the width left, showing `hint`
// while `value` is empty. Returns true when the text was edited.
bool labelled_text_field(std::string_view caption, std::string& value, std::string_view hint);

// Puts the next widget, `width` wide, on the row of the last one when it ends before the
// window's right edge, and on a row of its own otherwise; true when it stays on the row.
bool same_line_if_room(float width);

// The width of a tick box or a round choice with this label.
float choice_width(std::string_view label);

// The strong heading between groups of fields.
void section_heading(std::string_view text);

// One line for the user in red, with the Dismiss button that clears `notice`, in the current
// row; nothing without a notice.
void notice_line(std::optional<std::string>& notice);

}  // namespace ui
