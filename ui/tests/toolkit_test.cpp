#include "ui/toolkit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>

#include "ui/testing/frame_harness.hpp"

TEST(Toolkit, the_linked_gui_toolkit_is_the_expected_release) {
  EXPECT_EQ(std::string(ui::toolkit_version()), "1.86");
}

TEST(Toolkit, a_window_measured_before_it_shows_asks_for_the_next_frame) {
  struct Case {
    const char* name;
    ImGuiWindowFlags flags;
    bool sized;  // given its size, nothing is measured
    bool waits;
  };
  const Case cases[] = {
      {"a window fitted to its contents", ImGuiWindowFlags_AlwaysAutoResize, false, true},
      {"a window of a set size", ImGuiWindowFlags_None, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool shown = false;
    std::vector<bool> waits;
    ui::testing::FrameHarness harness([&] {
      if (shown) {
        if (c.sized) ImGui::SetNextWindowSize({200, 100});
        ImGui::Begin("notice", nullptr, c.flags);
        ImGui::TextUnformatted("A new version is ready");
        ImGui::End();
      }
      waits.push_back(ui::window_shows_next_frame());
    });
    harness.run_frames(2);
    shown = true;
    harness.run_frames(3);
    EXPECT_EQ(waits, (std::vector<bool>{false, false, c.waits, false, false}));
  }
}
