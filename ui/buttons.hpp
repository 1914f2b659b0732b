#pragma once

#include "ui/widget_paint.hpp"

#include <optional>
#include <string_view>

// The shared buttons: immediate-mode functions that draw at the current layout
// cursor in their own colours, return what the user did and record themselves
// in the widget registry. A caption may carry the toolkit's "##" suffix to
// keep two buttons of the same caption apart; it is not shown.
namespace ui {

// An on/off option ("Match case") or, unselected, a small action pill.
Interaction toggle_chip(std::string_view caption, std::string_view hover_text, bool selected);
// A chip of the same look that opens a list of choices.
Interaction menu_chip(std::string_view caption, std::string_view hover_text);

// The dark pill with a white icon and caption.
Interaction primary_button(std::string_view icon, std::string_view caption);

// A light pill, dark when selected, with an optional icon before the caption; a pill that is
// not enabled is drawn faint and takes no clicks.
Interaction icon_text_button(std::optional<std::string_view> icon, std::string_view caption,
                             bool selected, bool enabled = true);

// Icon-only buttons, named by their hover text: 16, 32 and 32 units square.
Interaction icon_button(std::string_view icon, std::string_view hover_text, bool enabled);
Interaction large_icon_button(std::string_view icon, std::string_view hover_text, bool enabled);
Interaction header_icon_button(std::string_view icon, std::string_view hover_text, bool enabled);

Interaction ribbon_button(std::string_view icon, std::string_view caption,
                          std::string_view hover_text, bool selected, bool enabled,
                          bool has_drop_down);

// A 274-unit wide choice card with a title and an optional wrapped description.
Interaction card_button(std::optional<std::string_view> icon, std::string_view title,
                        std::optional<std::string_view> description);

// The dashed 150 by 200 tile that stands for "add one".
Interaction tile_button(std::string_view icon, std::string_view caption,
                        std::string_view hover_text);

// The toolkit's framed buttons in our colours: the main action of a small
// window, the secondary actions beside it, and the navigator's jump pills.
Interaction filled_button(std::string_view caption);
// `font_size` 0: the current size, for a button among text of the toolkit's own size.
Interaction plain_button(std::string_view caption, float font_size = 0);
bool accent_pill_button(std::string_view caption, std::string_view hover_text);

}  // namespace ui
