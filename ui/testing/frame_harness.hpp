#pragma once

#include "ui/widget_registry.hpp"

#include <imgui.h>

#include <functional>
#include <string_view>

// Runs GUI frames on a toolkit context with no window, writing the pointer
// and the keyboard into the toolkit's input the way the desktop back end does.
namespace ui::testing {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool super = false;
};

struct HarnessOptions {
  ImVec2 display_size{1280, 800};
  float delta_time = 1.0f / 60;
  // Adds fonts to the atlas before it is built; when it adds none (or is
  // empty) the toolkit's default font is used.
  std::function<void(ImFontAtlas&)> add_fonts;
};

// Key codes are the window system's, as the desktop back end writes them into
// `io.KeysDown`; letters and digits are their upper-case ASCII codes.
int key_code(ImGuiKey named_key);

class FrameHarness {
 public:
  explicit FrameHarness(std::function<void()> update, HarnessOptions options = {});
  ~FrameHarness();
  FrameHarness(const FrameHarness&) = delete;
  FrameHarness& operator=(const FrameHarness&) = delete;

  // Runs `update` inside `count` complete frames (new frame, update, render).
  void run_frames(int count = 1);

  // Moves the pointer and runs one frame.
  void move_mouse(ImVec2 point);
  // Moves the pointer and holds a pointer button (0 primary, 1 secondary)
  // down for one frame.
  void press_at(ImVec2 point, int button = 0);
  // Lets the button go and runs one frame.
  void release(int button = 0);
  // Press on one frame, release on the next.
  void click_at(ImVec2 point, int button = 0);
  // Clicks the centre of the widget of this label (and role) drawn in the
  // last frame; false (and no frame run) when there was none.
  bool click_widget(std::string_view label);
  bool click_widget(std::string_view label, WidgetRole role);

  // Queues UTF-8 text as typed characters and runs one frame.
  void type_text(std::string_view utf8);
  // Holds the key with the modifiers for one frame, lets both go on the next.
  void press_key(int key, Modifiers modifiers = {});

  ImGuiIO& io();
  ImGuiContext* context() const { return context_; }
  // What the last frame drew; valid until the next frame starts.
  const ImDrawData* draw_data() const;

 private:
  void make_current() const;

  std::function<void()> update_;
  HarnessOptions options_;
  ImGuiContext* context_ = nullptr;
};

}  // namespace ui::testing
