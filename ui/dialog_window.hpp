#pragma once

#include <functional>
#include <string>
#include <string_view>

// The window every document dialog is drawn in, and the texts those dialogs share. Every area
// hosts dialogs (the frame, the side panels, the ribbon's windows), so this lives below them all.
namespace ui {

// How a hosted dialog went this frame.
enum class DialogPass {
  escaped,  // an Escape press was taken: the dialog was not drawn and is to close
  hidden,   // the toolkit did not show the window; its contents did not run
  drawn,
};

// The room between a dialog's edges and its contents, on every side.
inline constexpr float DIALOG_PADDING = 24;

struct DialogFrame {
  std::string_view name;   // the window's identity is ("dialog", name)
  std::string_view title;  // carried by the window, drawn by the contents as their heading
  float width = 420;       // fixed; the height follows the contents
};

// The toolkit's name of a dialog's window: the title it carries and the identity ("dialog",
// name). Windows that stand in front of the document as dialogs without `host_dialog` use it
// too, so that `dialog_window_open` sees them.
std::string dialog_window_name(std::string_view title, std::string_view name);

// Whether a dialog's window was drawn in the last frame or in this one so far: while one is
// open, keys that nothing in it takes are not for what lies behind it.
bool dialog_window_open();

// Takes this frame's Escape presses made without Ctrl or Command out of the toolkit's input, so
// that no later dialog or widget sees them; returns how many there were.
int take_escape_presses();

// Opens the centred, fixed-width card without a title bar and runs `contents` inside it. An
// Escape goes to the dialog in front: it closes the list or menu that dialog has open, else
// the dialog itself (`escaped`, nothing drawn). The dialogs stay over the other windows, and
// their own pop-ups over them.
DialogPass host_dialog(const DialogFrame& frame, const std::function<void()>& contents);

// The shared look of the dialogs' texts.
void dialog_heading(std::string_view title);              // 18 pt bold #0f172a, then 12 of space
void dialog_note(std::string_view text);                  // #64748b, wrapped
void field_caption(std::string_view text);                // 10 pt bold #94a3b8, upper case
void error_line(std::string_view text);                   // 11 pt #dc2626
void small_line(std::string_view text, unsigned rrggbb);  // 11 pt in the colour
void add_space(float height);
// One block of text at a size and colour, in the strong face when asked, wrapped at
// `wrap_width` when above 0; recorded as a heading.
void styled_line(std::string_view text, float size, unsigned rrggbb, bool strong,
                 float wrap_width = 0);

}  // namespace ui
