#pragma once

// The tools of the document view, and changing from one to another.

#include <cstdint>

namespace pdf::state {

struct App;

enum class Tool : std::uint8_t {
  Select,
  Hand,
  FillForm,
  TextBox,
  Highlight,
  Strikethrough,
  Underline,
  Draw,
  Signature,
  TickBox,
  Shapes,
  Stamp,
  Image,
  Comment,
  Redact,
  Link,
};

// Drops what the old tool had under way (text selection, placement, signatures menu, field
// edit) and stores the new tool.
void set_tool(App& app, Tool tool);

}  // namespace pdf::state
