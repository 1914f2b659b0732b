/*
 * Turns the built-in icon table into outlines once and paints them at any size. The first paint of
 * a known icon parses and flattens every slot into a map keyed by name; later paints only scale
 * the stored points. Painting looks the name up twice, in the sorted table for the accents and in
 * the map for the outlines. The shapes then go to an IconPainter in slot order, so a later slot
 * covers an earlier one.
 */
#include "ui/icons.hpp"

#include "ui/icons/path_data.hpp"

#include <algorithm>

namespace ui {
namespace {

constexpr double flatten_tolerance = 0.05;

std::vector<IconPolyline> polylines_of(std::string_view data) {
  std::vector<IconPolyline> lines;
  auto path = parse_path_data(data);
  if (!path) return lines;  // unreadable data leaves the slot blank
  for (const PathElement& element : flatten_path(*path, flatten_tolerance)) {
    ImVec2 point(static_cast<float>(element.p[0].x), static_cast<float>(element.p[0].y));
    switch (element.verb) {
      case PathVerb::move_to:
        lines.push_back({{point}, false});
        break;
      case PathVerb::line_to:
        if (!lines.empty()) lines.back().points.push_back(point);
        break;
      case PathVerb::close:
        // The start point is not repeated; the flag alone makes the painter join the ends.
        if (!lines.empty()) lines.back().closed = true;
        break;
      case PathVerb::cubic_to:
        break;  // flattening leaves none
    }
  }
  return lines;
}

ImU32 opaque(Rgb c) { return IM_COL32(c.r, c.g, c.b, 255); }

// An accent is painted at full alpha, so a see-through `colour` fades only the slots that keep it.
ImU32 slot_colour(const IconEntry& entry, int slot, ImU32 colour, bool coloured) {
  if (!coloured) return colour;
  const std::optional<Rgb>* accent = nullptr;
  if (slot == 2 || slot == 4 || slot == 5) accent = &entry.accent_a;
  if (slot == 7) accent = &entry.accent_b;
  return accent && *accent ? opaque(**accent) : colour;
}

bool is_fill_slot(int slot) { return slot == 5 || slot == 6; }

class DrawListPainter final : public IconPainter {
 public:
  explicit DrawListPainter(ImDrawList& list) : list_(list) {}
  void fill_convex(std::span<const ImVec2> points, ImU32 colour) override {
    // GetColorU32 multiplies in the style's current alpha, so icons fade along with the widgets
    // around them.
    list_.AddConvexPolyFilled(points.data(), static_cast<int>(points.size()),
                              ImGui::GetColorU32(colour));
  }
  void stroke(std::span<const ImVec2> points, bool closed, float width, ImU32 colour) override {
    list_.AddPolyline(points.data(), static_cast<int>(points.size()), ImGui::GetColorU32(colour),
                      closed ? ImDrawFlags_Closed : ImDrawFlags_None, width);
  }
  void fill_circle(ImVec2 centre, float radius, ImU32 colour) override {
    list_.AddCircleFilled(centre, radius, ImGui::GetColorU32(colour));
  }

 private:
  ImDrawList& list_;
};

}  // namespace

const IconEntry* find_icon(std::string_view name) {
  auto table = icon_table();
  // The search relies on the table's byte order. For a name that is absent it stops at a neighbour
  // or the end, hence the equality test.
  auto it = std::lower_bound(table.begin(), table.end(), name,
                             [](const IconEntry& e, std::string_view n) { return e.name < n; });
  return it != table.end() && it->name == name ? &*it : nullptr;
}

IconMap build_icon_map() {
  IconMap map;
  map.reserve(icon_table().size());
  for (const IconEntry& entry : icon_table()) {
    FlatIcon icon;
    for (int i = 0; i < icon_slot_count; ++i) {
      if (entry.slots[i].empty()) continue;
      icon.push_back({i + 1, polylines_of(entry.slots[i])});
    }
    map.emplace(std::string(entry.name), std::move(icon));
  }
  return map;
}

const IconMap& icon_map() {
  static const IconMap map = build_icon_map();
  return map;
}

void paint_icon(IconPainter& painter, ImVec2 min, ImVec2 max, std::string_view name, ImU32 colour,
                bool coloured) {
  const IconEntry* entry = find_icon(name);
  if (!entry) return;
  auto found = icon_map().find(std::string(name));
  if (found == icon_map().end()) return;
  float side = std::min(max.x - min.x, max.y - min.y);
  if (!(side > 0)) return;
  // The 20 grid units from 2 to 22 span the side. A side of 30 gives k = 1.5 and strokes 2.4 wide,
  // and the grid's middle (12, 12) lands 15 from `min`.
  float k = side / 20.0f;
  float width = 1.6f * k;
  std::vector<ImVec2> mapped;
  for (const IconSlot& slot : found->second) {
    ImU32 c = slot_colour(*entry, slot.slot, colour, coloured);
    for (const IconPolyline& line : slot.polylines) {
      mapped.clear();
      for (ImVec2 p : line.points) {
        mapped.emplace_back(min.x + (p.x - 2) * k, min.y + (p.y - 2) * k);
      }
      if (is_fill_slot(slot.slot)) {
        // Each polyline is filled by itself and must be convex, so a fill slot cannot hold a
        // dented shape or cut a hole.
        painter.fill_convex(mapped, c);
      } else if (line.closed) {
        painter.stroke(mapped, true, width, c);
      } else {
        // The stroke's own ends are flat; a circle of the stroke's width rounds each one. Every
        // polyline starts with its move's point, so front() and back() exist, and a lone point
        // still shows as a dot.
        painter.fill_circle(mapped.front(), width / 2, c);
        painter.fill_circle(mapped.back(), width / 2, c);
        painter.stroke(mapped, false, width, c);
      }
    }
  }
}

void paint_icon(ImDrawList& painter, ImVec2 min, ImVec2 max, std::string_view name, ImU32 colour,
                bool coloured) {
  DrawListPainter list(painter);
  paint_icon(list, min, max, name, colour, coloured);
}

}  // namespace ui
