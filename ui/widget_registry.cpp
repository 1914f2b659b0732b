/*
 * Keeps one process-wide list of the widgets recorded in a toolkit frame and searches it by label.
 * The list is emptied by begin_widget_frame or by the first record made under a different frame
 * number. Lookups do not compare frames, so until then they still see the earlier widgets.
 * Pointers and spans handed out refer into the list, so use them before anything more is recorded
 * or cleared.
 */
#include "ui/widget_registry.hpp"

#include <imgui.h>

#include <algorithm>

namespace ui {

namespace {

struct Registry {
  std::vector<WidgetRecord> records;
  int frame = -1;
};

// The GUI thread is the only writer and reader.
Registry& registry() {
  static Registry instance;
  return instance;
}

// The frame count can only be read from a current context. Without one, -1 matches the registry's
// initial value, so records pile up until begin_widget_frame clears them.
int toolkit_frame() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : -1; }

}  // namespace

void begin_widget_frame() {
  Registry& r = registry();
  r.records.clear();  // keeps its capacity, so steady frames do not allocate
  r.frame = toolkit_frame();
}

void record_widget(WidgetRecord record) {
  Registry& r = registry();
  if (const int frame = toolkit_frame(); frame != r.frame) {
    r.records.clear();
    r.frame = frame;
  }
  r.records.push_back(std::move(record));
}

std::span<const WidgetRecord> recorded_widgets() { return registry().records; }

const WidgetRecord* find_widget(std::string_view label) {
  const auto& records = registry().records;
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const WidgetRecord& r) { return r.label == label; });
  return it == records.end() ? nullptr : &*it;
}

const WidgetRecord* find_widget(std::string_view label, WidgetRole role) {
  const auto& records = registry().records;
  auto it = std::find_if(records.begin(), records.end(),
                         [&](const WidgetRecord& r) { return r.label == label && r.role == role; });
  return it == records.end() ? nullptr : &*it;
}

WidgetRect last_item_rect() {
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  return {min.x, min.y, max.x, max.y};
}

}  // namespace ui
