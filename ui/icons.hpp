#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The built-in line icons: 435 named pictograms on a 24-unit grid, drawn as
// strokes and a few filled dots and bars with the caller's colour and, when
// asked, the icon's own accent colours.
namespace ui {

// An opaque accent colour.
struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  bool operator==(const Rgb&) const = default;
};

inline constexpr int icon_slot_count = 7;

// One row of the built-in table. Each slot holds SVG path data (or is empty)
// and has a fixed role:
//   1 strokes, caller's colour        2 strokes, accent A when coloured
//   3 strokes, caller's colour        4 strokes, accent A when coloured
//   5 fills,   accent A when coloured 6 fills,   caller's colour
//   7 strokes, accent B when coloured
// An absent accent falls back to the caller's colour.
struct IconEntry {
  std::string_view name;
  std::array<std::string_view, icon_slot_count> slots;
  std::optional<Rgb> accent_a;
  std::optional<Rgb> accent_b;
};

// The table, sorted by name in byte order.
std::span<const IconEntry> icon_table();

// The table row named exactly `name` (case-sensitive), or null.
const IconEntry* find_icon(std::string_view name);

// A flattened outline in grid units.
struct IconPolyline {
  std::vector<ImVec2> points;
  bool closed = false;
};

// The polylines of one non-empty slot; `slot` counts from 1.
struct IconSlot {
  int slot = 0;
  std::vector<IconPolyline> polylines;
};

using FlatIcon = std::vector<IconSlot>;
using IconMap = std::unordered_map<std::string, FlatIcon>;

// Parses and flattens every icon of the table. Slot data that cannot be read
// yields a slot with no polylines.
IconMap build_icon_map();

// The process-wide map, built once on first use (thread-safe) and never
// changed afterwards.
const IconMap& icon_map();

// What paint_icon draws with. The ImDrawList overload forwards to the draw
// list; a recorder lets a caller see the shapes.
class IconPainter {
 public:
  virtual ~IconPainter() = default;
  virtual void fill_convex(std::span<const ImVec2> points, ImU32 colour) = 0;
  virtual void stroke(std::span<const ImVec2> points, bool closed, float width, ImU32 colour) = 0;
  virtual void fill_circle(ImVec2 centre, float radius, ImU32 colour) = 0;
};

// Draws the icon `name` into the rectangle [min, max]: the grid's square from
// 2 to 22 fills the square of the rectangle's smaller side at its top-left
// corner, strokes are 1.6 grid units wide at that scale with round ends on
// open lines. `colour` is packed RGBA (IM_COL32); `coloured` lets the icon use
// its accents. An unknown name or an empty rectangle draws nothing.
void paint_icon(ImDrawList& painter, ImVec2 min, ImVec2 max, std::string_view name, ImU32 colour,
                bool coloured);
void paint_icon(IconPainter& painter, ImVec2 min, ImVec2 max, std::string_view name, ImU32 colour,
                bool coloured);

}  // namespace ui
