#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// What the shared widgets drew this frame, with the names a screen reader would
// read. The toolkit has no accessibility bridge, so tests find widgets here.
namespace ui {

enum class WidgetRole {
  button,
  toggle,
  combo_box,
  text_field,
  heading,
  option,  // a row of an open combo box
  tab,
  divider,  // a line between groups, named after the group before it
};

// A rectangle in screen units.
struct WidgetRect {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  float width() const { return right - left; }
  float height() const { return bottom - top; }
  float centre_x() const { return (left + right) / 2; }
  float centre_y() const { return (top + bottom) / 2; }

  bool operator==(const WidgetRect&) const = default;
};

struct WidgetRecord {
  std::string label;
  WidgetRole role = WidgetRole::button;
  bool enabled = true;
  bool selected = false;
  WidgetRect rect;

  bool operator==(const WidgetRecord&) const = default;
};

// Forgets the previous frame's widgets. The registry also starts afresh by
// itself when the first widget of a new toolkit frame is recorded, so calling
// this matters only for frames that may record nothing.
void begin_widget_frame();

// Called by each shared widget once per frame.
void record_widget(WidgetRecord record);

// The rectangle of the toolkit's last item, to record a widget the toolkit drew.
WidgetRect last_item_rect();

// This frame's widgets in drawing order.
std::span<const WidgetRecord> recorded_widgets();

// The first widget drawn this frame with exactly this label (and role), or null.
const WidgetRecord* find_widget(std::string_view label);
const WidgetRecord* find_widget(std::string_view label, WidgetRole role);

}  // namespace ui
