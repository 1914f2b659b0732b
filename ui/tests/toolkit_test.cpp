/*
 * Checks the toolkit's version and the two questions the wrapper answers from the toolkit's
 * internal state: whether a window is still hidden for measuring, and which context is current.
 * Both are asked inside the frame callback, where a context and its windows exist.
 */
#include "ui/toolkit.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <imgui.h>

#include "ui/testing/frame_harness.hpp"

// The wrapper reads internal window flags and context hooks, which may change between releases, so
// the match is exact.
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
      // Asked after End, once Begin has set the window's flags for this frame.
      waits.push_back(ui::window_shows_next_frame());
    });
    harness.run_frames(2);
    shown = true;
    harness.run_frames(3);
    // Two frames without the window, then its first frame, the only one that can wait, then two
    // with it showing.
    EXPECT_EQ(waits, (std::vector<bool>{false, false, c.waits, false, false}));
  }
}

TEST(Toolkit, each_context_keeps_one_serial_that_no_later_context_repeats) {
  // Contexts made one after another, each after the last one ended, often share an address.
  std::set<std::uint64_t> seen;
  for (int made = 0; made < 4; ++made) {
    SCOPED_TRACE(made);
    // Declared before the harness, whose callback writes to it.
    std::vector<std::uint64_t> serials;
    std::optional<ui::testing::FrameHarness> harness;
    harness.emplace([&] { serials.push_back(ui::context_serial()); });
    harness->run_frames(3);
    ASSERT_EQ(serials.size(), 3u);
    EXPECT_EQ(serials[0], serials[1]);
    EXPECT_EQ(serials[1], serials[2]);
    EXPECT_NE(serials[0], 0u);
    EXPECT_TRUE(seen.insert(serials[0]).second) << "an ended context's serial came back";
  }
}
