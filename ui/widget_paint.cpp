/*
 * Gives hand-drawn widgets their common steps: work out an id, reserve a rectangle at the layout
 * cursor, learn what the pointer did to it, then paint into a draw list. Text is measured and
 * drawn through the same face lookup, so a measured size matches what is drawn. The strong face
 * and the last pressed widget are remembered between frames.
 */
#include "ui/widget_paint.hpp"

#include <imgui_internal.h>

#include "ui/pixel_lines.hpp"
#include "ui/palette.hpp"
#include "ui/toolkit.hpp"
#include "ui/type_sizes.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>

namespace ui {

namespace {

// Borrowed from the font atlas, which owns it, so it must be set again once the atlas's fonts are
// rebuilt.
ImFont* strong_face = nullptr;

ImFont* face_or_current(ImFont* font) { return font ? font : ImGui::GetFont(); }

// Inside the toolkit's disabled scope its own widgets fade; ours fade the same way.
ImU32 faded(ImU32 colour) { return ImGui::GetColorU32(colour); }

}  // namespace

void set_strong_font(ImFont* font) { strong_face = font; }

ImFont* strong_font() { return face_or_current(strong_face); }

namespace paint {

std::string_view shown_text(std::string_view label) {
  // "Save##toolbar" gives "Save". Without a "##", find returns npos and min turns that into the
  // whole label.
  return label.substr(0, std::min(label.find("##"), label.size()));
}

ImVec2 text_size(std::string_view text, float size, ImFont* font, float wrap_width) {
  // Empty text still counts as one line high. Returning here also keeps a null data pointer, as a
  // default string_view has, from the toolkit, which would look for its terminator.
  if (text.empty()) return {0, size};
  return face_for_size(face_or_current(font), size)
      ->CalcTextSizeA(size, FLT_MAX, wrap_width, text.data(), text.data() + text.size());
}

void draw_text(ImDrawList& painter, ImVec2 top_left, std::string_view text, float size,
               ImU32 colour, ImFont* font, float wrap_width) {
  if (text.empty()) return;
  painter.AddText(face_for_size(face_or_current(font), size), size, top_left, faded(colour),
                  text.data(), text.data() + text.size(), wrap_width);
}

ImGuiID widget_id(std::string_view label, std::string_view scope) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (scope.empty()) return window->GetID(label.data(), label.data() + label.size());
  // The scope is on the id stack only while the label is hashed, so equal labels under two scopes
  // get different ids and later widgets are unaffected.
  ImGui::PushID(scope.data(), scope.data() + scope.size());
  const ImGuiID id = window->GetID(label.data(), label.data() + label.size());
  ImGui::PopID();
  return id;
}

Reserved reserve(ImGuiID id, ImVec2 size, bool clickable) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  Reserved r;
  // Read before ItemSize, which moves the cursor past the rectangle.
  r.min = window->DC.CursorPos;
  r.max = {r.min.x + size.x, r.min.y + size.y};
  r.interaction.rect = {r.min.x, r.min.y, r.max.x, r.max.y};
  ImGui::ItemSize(size);
  // When the window is skipping its items, the caller still gets the rectangle, but `visible`
  // stays false and no input is reported.
  if (window->SkipItems) return r;

  const ImRect bb(r.min, r.max);
  // An item takes its flags when it is added, so this goes on before ItemAdd. It is also why the
  // hover test below has to allow disabled items.
  if (!clickable) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
  r.visible = ImGui::ItemAdd(bb, id);
  if (r.visible) {
    Interaction& i = r.interaction;
    if (clickable) {
      i.clicked = ImGui::ButtonBehavior(bb, id, &i.hovered, &i.held);
      ImGui::RenderNavHighlight(bb, id);
    } else {
      i.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
  }
  if (!clickable) ImGui::PopItemFlag();
  return r;
}

void tooltip(const Interaction& interaction, std::string_view hover_text) {
  // The widget last pressed: its tip would lie over the menu or dialog the press opened, so it
  // waits until the pointer has left the widget.
  static std::uint64_t pressed_in = 0;
  // The rectangle serves as the widget's identity, since an Interaction carries no id; a widget
  // that moves counts as another one.
  static WidgetRect pressed;
  const std::uint64_t context = context_serial();
  const bool was_pressed = pressed_in == context && pressed == interaction.rect;
  // Both are tested because `held` is already false in the frame of the release, and a keyboard
  // activation may click without holding.
  if (interaction.held || interaction.clicked) {
    pressed_in = context;
    pressed = interaction.rect;
    return;
  }
  if (!interaction.hovered) {
    // Widgets that are merely not hovered also come through here each frame; only the pressed one
    // matches the stored rectangle, so no other can end its wait.
    if (was_pressed) pressed_in = 0;
    return;
  }
  if (was_pressed || hover_text.empty()) return;
  // The precision bounds the text, which need not end in a null, and the fixed format keeps any
  // percent sign in it literal.
  ImGui::SetTooltip("%.*s", static_cast<int>(hover_text.size()), hover_text.data());
}

std::optional<ImU32> state_outline(bool hovered, bool held, bool open) {
  // The order decides: a held widget is usually hovered too, so testing `hovered` first would hide
  // the pressed outline.
  if (open) return hex_colour(palette::open_outline);
  if (held) return hex_colour(palette::pressed_outline);
  if (hovered) return hex_colour(palette::hovered_outline);
  return std::nullopt;
}

void outline_for_state(ImDrawList& painter, ImVec2 min, ImVec2 max, float radius, bool hovered,
                       bool held, bool open) {
  if (std::optional<ImU32> colour = state_outline(hovered, held, open)) {
    outline(painter, min, max, *colour, radius);
  }
}

// Rounds to the nearest whole framebuffer pixel and returns units: at scale 2, 10.3 becomes 20.6,
// then 21, then 10.5. The horizontal scale is used for y coordinates as well.
float pixel_edge(float units) {
  float pixels = ImGui::GetIO().DisplayFramebufferScale.x;
  // Written as a negation so that NaN, like zero or a negative scale, falls back to 1 before the
  // division.
  if (!(pixels > 0)) pixels = 1;
  return std::round(units * pixels) / pixels;
}

void outline(ImDrawList& painter, ImVec2 min, ImVec2 max, ImU32 colour, float radius) {
  // The toolkit centres the line half a unit inside the corners it is given.
  painter.AddRect({pixel_edge(min.x), pixel_edge(min.y)}, {pixel_edge(max.x), pixel_edge(max.y)},
                  faded(colour), radius, 0, 1.0f);
}

// The toolkit draws a line half a unit right of and below the points it is given.
void vertical_rule(ImDrawList& painter, float x, float top, float bottom, ImU32 colour) {
  // Only the coordinate across the line is snapped; its ends stay where the caller put them.
  const float at = pixel_edge(x);
  painter.AddLine({at, top}, {at, bottom}, faded(colour), 1.0f);
}

void horizontal_rule(ImDrawList& painter, float left, float right, float y, ImU32 colour) {
  const float at = pixel_edge(y);
  painter.AddLine({left, at}, {right, at}, faded(colour), 1.0f);
}

void fill(ImDrawList& painter, const Reserved& r, ImU32 colour, float radius) {
  painter.AddRectFilled(r.min, r.max, faded(colour), radius);
}

void inner_border(ImDrawList& painter, const Reserved& r, ImU32 colour, float radius) {
  outline(painter, r.min, r.max, colour, radius);
}

}  // namespace paint

}  // namespace ui
