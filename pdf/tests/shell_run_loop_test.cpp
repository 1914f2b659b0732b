// Runs the real loop in this process on the test display.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "pdf/shell/run_loop.hpp"

using namespace std::chrono_literals;
using pdf::shell::FrameApp;
using pdf::shell::Shell;

namespace {

// Lends a test's own app to the loop, so the test can look at it afterwards.
class Borrowed final : public FrameApp {
 public:
  explicit Borrowed(FrameApp& app) : app_(app) {}
  void update(Shell& shell) override { app_.update(shell); }

 private:
  FrameApp& app_;
};

base::Status run_with(FrameApp& app) {
  return pdf::shell::run({}, [&](Shell&) { return std::make_unique<Borrowed>(app); });
}

// Closes the window when a test goes wrong, instead of leaving the loop waiting for ever.
class Watchdog {
 public:
  explicit Watchdog(pdf::shell::Repainter repainter)
      : thread_([this, repainter] {
          for (int i = 0; i < 100 && !done_; ++i) std::this_thread::sleep_for(50ms);
          if (!done_) fired_ = true;
          while (!done_) {
            repainter.request_repaint();
            std::this_thread::sleep_for(20ms);
          }
        }) {}
  ~Watchdog() {
    done_ = true;
    thread_.join();
  }
  bool fired() const { return fired_; }

 private:
  std::atomic<bool> done_ = false;
  std::atomic<bool> fired_ = false;
  std::thread thread_;
};

// Asks to close by SIGTERM from another thread, refuses once, then closes itself on the frame
// that a worker's repaint request brings.
class VetoingApp final : public FrameApp {
 public:
  ~VetoingApp() override {
    for (std::thread& worker : workers_) worker.join();
  }

  void update(Shell& shell) override {
    if (!watchdog_) {
      watchdog_ = std::make_unique<Watchdog>(shell.repainter());
      workers_.emplace_back([] {
        std::this_thread::sleep_for(100ms);
        kill(getpid(), SIGTERM);
      });
    }
    if (watchdog_->fired()) return shell.close();
    if (shell.close_requested()) {
      ++close_requests;
      shell.cancel_close();
      workers_.emplace_back([this, repainter = shell.repainter()] {
        std::this_thread::sleep_for(150ms);
        woken_ = true;
        repainter.request_repaint_after(10ms);
      });
    }
    if (woken_) {
      saw_worker_frame = true;
      shell.close();
    }
  }

  int close_requests = 0;
  bool saw_worker_frame = false;

 private:
  std::unique_ptr<Watchdog> watchdog_;
  std::vector<std::thread> workers_;
  std::atomic<bool> woken_ = false;
};

// Tries its textures on the first frame and closes.
class TextureApp final : public FrameApp {
 public:
  void update(Shell& shell) override {
    const std::vector<std::uint8_t> pixels(4 * 3 * 2, 255);
    made.push_back(shell.create_texture(3, 2, pixels));
    made.push_back(shell.create_texture(3, 3, pixels));  // one row short
    made.push_back(shell.create_texture(0, 2, pixels));
    shell.update_texture(made[0], 2, 3, pixels);
    shell.update_texture(reinterpret_cast<ImTextureID>(std::uintptr_t{99999}), 3, 2, pixels);
    shell.free_texture(made[0]);
    shell.free_texture(made[0]);
    shell.close();
  }
  std::vector<ImTextureID> made;
};

}  // namespace

TEST(ShellRunLoop, a_refused_close_keeps_the_window_and_a_worker_can_wake_it) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  VetoingApp app;
  const base::Status ran = run_with(app);
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(app.close_requests, 1);
  EXPECT_TRUE(app.saw_worker_frame);
}

TEST(ShellRunLoop, textures_refuse_short_images_and_ignore_ids_they_did_not_make) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  TextureApp app;
  const base::Status ran = run_with(app);
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_EQ(app.made.size(), 3u);
  EXPECT_NE(app.made[0], nullptr);
  EXPECT_EQ(app.made[1], nullptr);
  EXPECT_EQ(app.made[2], nullptr);
}

// Keys go into a toolkit context of their own, frame by frame, as the loop feeds them.
TEST(ShellRunLoop, keys_pressed_and_let_go_between_two_frames_are_each_seen_once) {
  using pdf::shell::KeyEvent;
  constexpr int S = GLFW_KEY_S;
  constexpr int A = GLFW_KEY_A;
  constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL;
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;  // all arrive before the first frame
    int key;
    std::string pressed;  // per frame: 'P' the key was pressed, 'C' pressed with Ctrl, '.' not
  };
  const Case cases[] = {
      {"Ctrl+S tapped", {{Ctrl, true}, {S, true}, {S, false}, {Ctrl, false}}, S, "C..."},
      {"S tapped twice", {{S, true}, {S, false}, {S, true}, {S, false}}, S, "P.P."},
      {"a repeated press is one press", {{S, true}, {S, true}, {S, false}}, S, "P..."},
      {"a later key waits its turn", {{S, true}, {S, false}, {A, true}, {A, false}}, A, ".P.."},
      {"a key the toolkit cannot hold is skipped",
       {{-1, true}, {100000, true}, {S, true}, {S, false}},
       S,
       "P..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {800, 600};
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    std::deque<KeyEvent> waiting(c.events.begin(), c.events.end());
    std::string seen;
    for (std::size_t frame = 0; frame < c.pressed.size(); ++frame) {
      pdf::shell::feed_key_events(waiting, io);
      ImGui::NewFrame();
      const bool pressed = ImGui::IsKeyPressed(c.key, false);
      seen += !pressed ? '.' : io.KeyCtrl ? 'C' : 'P';
      ImGui::Render();
    }
    EXPECT_EQ(seen, c.pressed);
    EXPECT_TRUE(waiting.empty());
    EXPECT_FALSE(io.KeysDown[c.key]) << "every key is let go in the end";
    ImGui::DestroyContext(context);
  }
}
