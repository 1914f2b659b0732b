#pragma once

#include "ui/testing/frame_harness.hpp"
#include "ui/widget_registry.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cfloat>
#include <functional>
#include <set>
#include <string_view>

namespace ui::widget_test {

// A borderless 600 by 400 panel at the origin, drawing what `draw` draws each frame.
class Panel {
 public:
  explicit Panel(std::function<void()> draw = {})
      : draw_(std::move(draw)), harness_([this] { frame(); }) {}

  void draw(std::function<void()> draw) { draw_ = std::move(draw); }
  testing::FrameHarness& harness() { return harness_; }

  // The widget of this label in the last frame; fails the test when absent.
  WidgetRecord widget(std::string_view label) {
    const WidgetRecord* found = find_widget(label);
    EXPECT_NE(found, nullptr) << label;
    return found ? *found : WidgetRecord{};
  }

  // The right edge of the panel's content area.
  float content_right() const { return content_right_; }

 private:
  void frame() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 400});
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
    content_right_ = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
    if (draw_) draw_();
    ImGui::End();
  }

  std::function<void()> draw_;
  float content_right_ = 0;
  testing::FrameHarness harness_;
};

inline ImVec2 centre(const WidgetRect& r) { return {r.centre_x(), r.centre_y()}; }

// The width of one line of text in the default font at a pixel size.
inline float text_width(std::string_view text, float size) {
  return ImGui::GetIO()
      .Fonts->Fonts[0]
      ->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size())
      .x;
}

// The colours of the vertices the last frame drew inside `r`.
inline std::set<ImU32> colours_in(const ImDrawData* data, const WidgetRect& r) {
  std::set<ImU32> colours;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
      if (v.pos.x >= r.left && v.pos.x <= r.right && v.pos.y >= r.top && v.pos.y <= r.bottom) {
        colours.insert(v.col);
      }
    }
  }
  return colours;
}

}  // namespace ui::widget_test
