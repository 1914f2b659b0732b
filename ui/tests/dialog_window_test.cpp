#include "ui/dialog_window.hpp"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

#include "ui/testing/frame_harness.hpp"

namespace ui {
namespace {

// A dialog whose rows come and go as parts of it are ticked, on the smallest screen the program
// is used on: its top edge stays where it opened, so the next click lands on what was under it;
// past the screen's foot its rows scroll inside it.
TEST(DialogWindow, a_growing_dialog_keeps_its_top_edge_and_scrolls_past_the_screen) {
  int rows = 4;
  ImGuiWindow* window = nullptr;
  testing::HarnessOptions options;
  options.display_size = {1024, 700};
  testing::FrameHarness harness(
      [&] {
        host_dialog({"growing", "Growing", 400}, [&] {
          window = ImGui::GetCurrentWindow();
          for (int i = 0; i < rows; ++i) ImGui::Button(("Row " + std::to_string(i)).c_str());
        });
      },
      options);
  harness.run_frames(3);
  ASSERT_TRUE(window);
  const float top = window->Pos.y;
  EXPECT_GT(top, 150) << "opened in the middle";
  struct Step {
    int rows;
    const char* what;
  };
  for (const Step& step :
       {Step{8, "grows"}, Step{12, "grows more"}, Step{40, "past the foot"}, Step{6, "shrinks"}}) {
    SCOPED_TRACE(step.what);
    rows = step.rows;
    for (int frame = 0; frame < 3; ++frame) {
      harness.run_frames(1);
      EXPECT_FLOAT_EQ(window->Pos.y, top) << "frame " << frame;
    }
    EXPECT_LE(window->Pos.y + window->Size.y, 700.0f) << "stays on the screen";
  }
  rows = 40;
  harness.run_frames(3);
  EXPECT_GT(window->ScrollMax.y, 0) << "the rows past the foot scroll";
}

}  // namespace
}  // namespace ui
