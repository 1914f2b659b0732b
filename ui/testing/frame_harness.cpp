/*
 * Drives a toolkit context of its own through whole frames, with no window and nothing rendered to
 * a screen. The input methods write the pointer, buttons, keys or text into the context's input
 * state and then run frames, so the update function meets them as it would in the program. The
 * toolkit works on one global current context, so methods select their own before touching it, and
 * several harnesses can take turns.
 */
#include "ui/testing/frame_harness.hpp"

#include <cassert>
#include <cfloat>
#include <string>

namespace ui::testing {

namespace {

// The window system's codes for the toolkit's named keys.
constexpr int named_key_codes[ImGuiKey_COUNT] = {
    258,  // Tab
    263,  // LeftArrow
    262,  // RightArrow
    265,  // UpArrow
    264,  // DownArrow
    266,  // PageUp
    267,  // PageDown
    268,  // Home
    269,  // End
    260,  // Insert
    261,  // Delete
    259,  // Backspace
    32,   // Space
    257,  // Enter
    256,  // Escape
    335,  // KeyPadEnter
    'A', 'C', 'V', 'X', 'Y', 'Z',
};

// The toolkit's own mark for no pointer, so nothing is hovered until a test moves it.
const ImVec2 pointer_away{-FLT_MAX, -FLT_MAX};

}  // namespace

int key_code(ImGuiKey named_key) {
  // The -1 lies outside KeysDown, so press_key given it holds the modifiers alone.
  return named_key >= 0 && named_key < ImGuiKey_COUNT ? named_key_codes[named_key] : -1;
}

FrameHarness::FrameHarness(std::function<void()> update, HarnessOptions options)
    : update_(std::move(update)), options_(std::move(options)) {
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(context_);

  ImGuiIO& io = ImGui::GetIO();
  // With null names the toolkit keeps no settings or log on disk, so one run cannot affect the
  // next.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = options_.display_size;
  io.DeltaTime = options_.delta_time;
  io.MousePos = pointer_away;
  for (int k = 0; k < ImGuiKey_COUNT; ++k) io.KeyMap[k] = named_key_codes[k];

  if (options_.add_fonts) options_.add_fonts(*io.Fonts);
  if (io.Fonts->Fonts.empty()) io.Fonts->AddFontDefault();
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  // The pixels go unused; asking for them builds the atlas, which NewFrame needs.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
}

FrameHarness::~FrameHarness() { ImGui::DestroyContext(context_); }

void FrameHarness::make_current() const { ImGui::SetCurrentContext(context_); }

ImGuiIO& FrameHarness::io() {
  make_current();
  return ImGui::GetIO();
}

void FrameHarness::run_frames(int count) {
  make_current();
  for (int i = 0; i < count; ++i) {
    ImGui::GetIO().DeltaTime = options_.delta_time;
    ImGui::NewFrame();
    // Comes before the update, so the records read after a run are the last frame's.
    begin_widget_frame();
    if (update_) update_();
    ImGui::Render();
  }
}

void FrameHarness::move_mouse(ImVec2 point) {
  io().MousePos = point;
  run_frames(1);
}

void FrameHarness::press_at(ImVec2 point, int button) {
  ImGuiIO& in = io();
  assert(button >= 0 && button < IM_ARRAYSIZE(in.MouseDown));
  in.MousePos = point;
  in.MouseDown[button] = true;
  run_frames(1);
}

void FrameHarness::release(int button) {
  ImGuiIO& in = io();
  assert(button >= 0 && button < IM_ARRAYSIZE(in.MouseDown));
  in.MouseDown[button] = false;
  run_frames(1);
}

void FrameHarness::click_at(ImVec2 point, int button) {
  // Two frames, because the toolkit sees a click as a change between frames.
  press_at(point, button);
  release(button);
}

namespace {

bool click_centre(FrameHarness& harness, const WidgetRecord* widget) {
  if (!widget) return false;
  harness.click_at({widget->rect.centre_x(), widget->rect.centre_y()});
  return true;
}

}  // namespace

bool FrameHarness::click_widget(std::string_view label) {
  make_current();
  return click_centre(*this, find_widget(label));
}

bool FrameHarness::click_widget(std::string_view label, WidgetRole role) {
  make_current();
  return click_centre(*this, find_widget(label, role));
}

void FrameHarness::type_text(std::string_view utf8) {
  // The toolkit reads up to a terminating zero, which a view may lack.
  const std::string text(utf8);
  io().AddInputCharactersUTF8(text.c_str());
  run_frames(1);
}

void FrameHarness::press_key(int key, Modifiers modifiers) {
  ImGuiIO& in = io();
  const bool valid = key >= 0 && key < IM_ARRAYSIZE(in.KeysDown);
  // Letting go clears all four modifiers, including one set earlier through io().
  auto hold = [&](bool down) {
    if (valid) in.KeysDown[key] = down;
    in.KeyCtrl = down && modifiers.ctrl;
    in.KeyShift = down && modifiers.shift;
    in.KeyAlt = down && modifiers.alt;
    in.KeySuper = down && modifiers.super;
  };
  hold(true);
  run_frames(1);
  hold(false);
  run_frames(1);
}

const ImDrawData* FrameHarness::draw_data() const {
  make_current();
  return ImGui::GetDrawData();
}

}  // namespace ui::testing
