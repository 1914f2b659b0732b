#pragma once

#include "ui/widget_registry.hpp"

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string_view>

// What the shared widgets have in common: their colours, their interaction
// result and the few toolkit steps every one of them takes.
namespace ui {

// An opaque colour from its "#rrggbb" value, optionally with an alpha.
constexpr ImU32 hex_colour(std::uint32_t rrggbb, std::uint8_t alpha = 255) {
  return IM_COL32((rrggbb >> 16) & 0xff, (rrggbb >> 8) & 0xff, rrggbb & 0xff, alpha);
}

// What the pointer and the keyboard did to a widget this frame.
struct Interaction {
  bool clicked = false;  // primary button released over it, or activated from the keyboard
  bool hovered = false;
  bool held = false;  // the primary button went down on it and is still down
  WidgetRect rect;

  bool operator==(const Interaction&) const = default;
};

// The face used for text marked strong; null (the default) means the current
// font. The application sets its bold family here once the atlas is built.
void set_strong_font(ImFont* font);
ImFont* strong_font();

namespace paint {

// The part of a label that is shown: the toolkit's "##" suffix only keeps
// identifiers apart.
std::string_view shown_text(std::string_view label);

// One line of text (or wrapped at `wrap_width` when above 0) at a pixel size.
ImVec2 text_size(std::string_view text, float size, ImFont* font = nullptr, float wrap_width = 0);
void draw_text(ImDrawList& painter, ImVec2 top_left, std::string_view text, float size,
               ImU32 colour, ImFont* font = nullptr, float wrap_width = 0);

// A rectangle reserved at the layout cursor, with what the pointer did to it.
struct Reserved {
  Interaction interaction;
  ImVec2 min;
  ImVec2 max;
  bool visible = false;
};

// Reserves `size` at the cursor. A clickable rectangle senses clicks and takes
// keyboard focus; any other only senses hovering.
Reserved reserve(ImGuiID id, ImVec2 size, bool clickable);

// The identifier of `label` (with its "##" part) in the current window, kept
// apart by `scope` (an icon name, a row's name).
ImGuiID widget_id(std::string_view label, std::string_view scope = {});

// The tip under the pointer while it rests on the widget; none once the widget is pressed,
// until the pointer leaves it.
void tooltip(const Interaction& interaction, std::string_view hover_text);

// The look's outline of a widget in this state: #a0a0a0 while it is open (a combo box's
// list), black while pressed, #696969 under the pointer; none at rest.
std::optional<ImU32> state_outline(bool hovered, bool held, bool open = false);
// Draws `state_outline`, 1 unit wide inside the rectangle, when there is one.
void outline_for_state(ImDrawList& painter, ImVec2 min, ImVec2 max, float radius, bool hovered,
                       bool held, bool open = false);

void fill(ImDrawList& painter, const Reserved& r, ImU32 colour, float radius);
// A 1-unit border lying inside the rectangle.
void inner_border(ImDrawList& painter, const Reserved& r, ImU32 colour, float radius);

}  // namespace paint

}  // namespace ui
