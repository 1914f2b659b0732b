#pragma once

// A window stand-in for start-up tests: counts how often it was brought to the front.

#include "pdf/shell/run_loop.hpp"

namespace pdf::tests {

class FocusCountingShell final : public shell::Shell {
 public:
  int focused = 0;

  shell::Repainter repainter() override { return {}; }
  bool close_requested() const override { return false; }
  void cancel_close() override {}
  void close() override {}
  std::vector<std::filesystem::path> take_dropped_files() override { return {}; }
  void set_title(std::string_view) override {}
  void set_icon(const shell::RgbaImage&) override {}
  void focus() override { ++focused; }
  ImTextureID create_texture(int, int, std::span<const std::uint8_t>) override { return nullptr; }
  void update_texture(ImTextureID, int, int, std::span<const std::uint8_t>) override {}
  void free_texture(ImTextureID) override {}
  void fonts_changed() override {}
};

}  // namespace pdf::tests
