/*
 * Draws a heading, a note, one text field and a Done button; the field edits the caller's string
 * directly, so pressing Done leaves nothing to copy.
 */
#include "pdf/dialogs/your_name_window.hpp"

#include "pdf/dialogs/dialog_fields.hpp"
#include "ui/dialog_widgets.hpp"
#include "ui/dialog_window.hpp"

namespace pdf::dialogs {

bool your_name_window(float width, std::string_view title, std::string& name) {
  (void)width;
  ui::dialog_heading(title);
  ui::dialog_note("Shown on your comments and the My name stamp. Kept on this computer.");
  ui::add_space(8);
  text_field("Your name##field", name, 0, "Alex Morgan");
  return ui::dialog_buttons({"Done"}).has_value();
}

}  // namespace pdf::dialogs
