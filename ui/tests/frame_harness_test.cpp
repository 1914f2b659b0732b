/*
 * Drives small ImGui interfaces with simulated mouse, text and key input and checks what the
 * widgets report. Each test hands the harness a lambda that draws one frame, and the harness calls
 * it again for every frame it runs. Counters, positions and text live outside the lambda and are
 * captured by reference, so they last from frame to frame and the test can read them between
 * inputs.
 */
#include "ui/testing/frame_harness.hpp"

#include "ui/widget_registry.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using ui::testing::FrameHarness;

void begin_panel() {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({400, 300});
  ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
}

TEST(FrameHarness, a_click_written_into_the_input_presses_the_panel_button) {
  int presses = 0;
  ImVec2 button_centre{};
  FrameHarness harness([&] {
    begin_panel();
    if (ImGui::Button("Press me", {120, 40})) ++presses;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    // Taken from the rectangle ImGui laid out, so the test need not know the window padding;
    // GetItemRect must be asked before another item is submitted.
    button_centre = {(min.x + max.x) / 2, (min.y + max.y) / 2};
    ImGui::End();
  });

  harness.run_frames(10);
  EXPECT_EQ(presses, 0);
  harness.press_at(button_centre);
  EXPECT_EQ(presses, 0) << "a button fires on release";
  harness.release();
  EXPECT_EQ(presses, 1);
  harness.run_frames(3);
  EXPECT_EQ(presses, 1);

  harness.click_at({390, 290});
  EXPECT_EQ(presses, 1) << "a click beside the button";
}

TEST(FrameHarness, clicks_a_widget_by_its_registered_label) {
  int presses = 0;
  int secondary_clicks = 0;
  FrameHarness harness([&] {
    begin_panel();
    ImGui::SetCursorPos({50, 60});
    if (ImGui::Button("Go", {80, 30})) ++presses;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ++secondary_clicks;
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ui::record_widget({"Go", ui::WidgetRole::button, true, false, {min.x, min.y, max.x, max.y}});
    ImGui::End();
  });
  harness.run_frames(2);

  EXPECT_FALSE(harness.click_widget("Stop"));
  // A matching label with the wrong role counts as not found.
  EXPECT_FALSE(harness.click_widget("Go", ui::WidgetRole::toggle));
  ASSERT_TRUE(harness.click_widget("Go", ui::WidgetRole::button));
  EXPECT_EQ(presses, 1);
  // Copied out before the click, because the click runs more frames and they record the widgets
  // anew.
  const ui::WidgetRect go = ui::find_widget("Go")->rect;
  harness.click_at({go.centre_x(), go.centre_y()}, ImGuiMouseButton_Right);
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(secondary_clicks, 1);
  ASSERT_EQ(ui::recorded_widgets().size(), 1u) << "each frame starts an empty registry";
}

TEST(FrameHarness, typed_text_reaches_the_focused_field) {
  std::string text;
  FrameHarness harness([&] {
    begin_panel();
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    char buffer[64] = {};
    // Copies at most 63 bytes and writes no terminator; the zeroed last byte of the buffer
    // supplies it.
    text.copy(buffer, sizeof buffer - 1);
    if (ImGui::InputText("##field", buffer, sizeof buffer)) text = buffer;
    ImGui::End();
  });
  harness.run_frames(2);
  harness.type_text("Brief é");
  EXPECT_EQ(text, "Brief é");
  harness.press_key(ui::testing::key_code(ImGuiKey_Backspace));
  // The é takes two bytes in UTF-8, and one backspace removes both.
  EXPECT_EQ(text, "Brief ");
}

TEST(FrameHarness, a_key_press_carries_its_modifiers_for_one_frame) {
  struct Seen {
    bool pressed = false;
    bool ctrl = false;
    bool shift = false;
    bool super = false;
  };
  std::vector<Seen> frames;
  FrameHarness harness([&] {
    const ImGuiIO& io = ImGui::GetIO();
    frames.push_back({ImGui::IsKeyPressed('S', false), io.KeyCtrl, io.KeyShift, io.KeySuper});
  });
  harness.press_key('S', {.ctrl = true, .super = true});
  // One press spans two frames: the first sees the key with its modifiers, the second sees
  // neither.
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_TRUE(frames[0].pressed);
  EXPECT_TRUE(frames[0].ctrl);
  EXPECT_FALSE(frames[0].shift);
  EXPECT_TRUE(frames[0].super);
  EXPECT_FALSE(frames[1].pressed);
  EXPECT_FALSE(frames[1].ctrl);
}

}  // namespace
