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

// Stores the new tool and drops what the old one had under way: the page scope of a placement
// goes back to this page, and the text selection, the pending placement, the polygon being
// clicked, the open drop-down and an unchanged field edit go. The selected marks and the zoom
// stay; choosing the current tool again does the same.
void set_tool(App& app, Tool tool);

}  // namespace pdf::state
