#pragma once

// A window for frame tests: it records titles and close decisions and hands out scripted drops.

#include <chrono>
#include <string>
#include <vector>

#include "pdf/shell/run_loop.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/edits.hpp"
#include "pdf/state/load.hpp"
#include "pdf/state/undo.hpp"
#include "pdfedit/testing/pdf_builder.hpp"

namespace frame_testing {

class TestWindow : public pdf::shell::Shell {
 public:
  pdf::shell::Repainter repainter() override { return repaints; }
  bool close_requested() const override { return close_asked; }
  void cancel_close() override { ++cancelled; }
  void close() override { ++closed; }
  std::vector<std::filesystem::path> take_dropped_files() override {
    return std::exchange(dropped, {});
  }
  void set_title(std::string_view title) override { titles.emplace_back(title); }
  void set_icon(const pdf::shell::RgbaImage&) override {}
  void focus() override {}
  ImTextureID create_texture(int, int, std::span<const std::uint8_t>) override {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(++textures));
  }
  void update_texture(ImTextureID, int, int, std::span<const std::uint8_t>) override {}
  void free_texture(ImTextureID) override {}
  void fonts_changed() override {}

  // Whether a frame was asked for no later than `within` from now. The window's clock stands
  // still, so this is the delay the code asked for, however long the frame took.
  bool repaint_within(std::chrono::milliseconds within) const {
    auto due = repaints.deadline();
    return due && *due <= kNow + within;
  }

  static constexpr pdf::shell::Repainter::Clock::time_point kNow{std::chrono::hours(1)};

  pdf::shell::Repainter repaints = pdf::shell::Repainter::make([] {}, [] { return kNow; });
  bool close_asked = false;
  int cancelled = 0;
  int closed = 0;
  std::vector<std::filesystem::path> dropped;
  std::vector<std::string> titles;
  int textures = 0;
};

// A loaded two-page PDF with one highlight on its first page, nothing changed.
inline pdf::state::Document test_document(std::string name = "Brief.pdf") {
  auto loaded = pdf::state::load_document(
      pdfedit::testing::build_pdf(pdfedit::testing::numbered_pages(2)), std::nullopt, name);
  pdf::state::Document document = std::move(loaded).value();
  pdf::state::add_mark(document, 1, 10, 20, pdfedit::Highlight{30, 10, {1, 1, 0}, 0.5f});
  document.saved.marks = document.marks;
  return document;
}

// One undoable change: the first mark moves.
inline void change(pdf::state::Document& document, float x = 77) {
  pdf::state::push_undo(document);
  document.marks.at(0).x = x;
}

}  // namespace frame_testing
