#pragma once

// A window that is not there: textures are numbered and their release is tracked; and the
// central panel's window for the view's frames.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/load.hpp"
#include "ui/testing/frame_harness.hpp"

namespace view_testing {

class FakeShell : public pdf::shell::Shell {
 public:
  pdf::shell::Repainter repainter() override { return {}; }
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
  std::vector<std::filesystem::path> take_dropped_files() override { return {}; }
  void set_title(std::string_view) override {}
  void set_icon(const pdf::shell::RgbaImage&) override {}
  void focus() override {}
  ImTextureID create_texture(int, int, std::span<const std::uint8_t>) override {
    ++made;
    live.insert(made);
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(made));
  }
  void update_texture(ImTextureID, int, int, std::span<const std::uint8_t>) override {}
  void free_texture(ImTextureID texture) override {
    live.erase(static_cast<int>(reinterpret_cast<std::uintptr_t>(texture)));
  }
  void fonts_changed() override {}

  bool is_live(ImTextureID texture) const {
    return live.contains(static_cast<int>(reinterpret_cast<std::uintptr_t>(texture)));
  }

  int made = 0;
  std::set<int> live;
};

inline ui::testing::HarnessOptions sized(ImVec2 display) {
  ui::testing::HarnessOptions options;
  options.display_size = display;
  return options;
}

// Draws inside a borderless window over the whole display, as the central panel does.
inline void central_window(ImVec2 display, const std::function<void()>& draw) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(display);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration);
  ImGui::PopStyleVar();
  draw();
  ImGui::End();
}

// Where a point of the page shown at `index` of the page order is on screen; none while that
// page is not shown.
inline std::optional<ImVec2> page_point_on_screen(const pdf::state::App& app, std::size_t index,
                                                  float x, float y) {
  for (const auto& p : app.view.visible_pages) {
    if (p.index != index) continue;
    const auto& t = pdf::state::page_geometry(*app.document, index).transform;
    return ImVec2{p.rect.x + static_cast<float>(t[0] * x + t[2] * y + t[4]) * app.view.zoom,
                  p.rect.y + static_cast<float>(t[1] * x + t[3] * y + t[5]) * app.view.zoom};
  }
  return std::nullopt;
}

}  // namespace view_testing
