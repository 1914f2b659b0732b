// Runs the real loop in this process on the test display.

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/ui_fonts.hpp"

using namespace std::chrono_literals;
using pdf::shell::FrameApp;
using pdf::shell::Shell;

namespace {

// Lends a test's own app to the loop, so the test can look at it afterwards.
class Borrowed final : public FrameApp {
 public:
  explicit Borrowed(FrameApp& app) : app_(app) {}
  void update(Shell& shell) override { app_.update(shell); }
  void prepare_fonts(ImFontAtlas& atlas, float screen_scale) override {
    app_.prepare_fonts(atlas, screen_scale);
  }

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

// Keys go into a toolkit context of their own, frame by frame, as the loop feeds them. The
// events of `arrivals[i]` come in just before frame i; per frame the answer holds 'P' when `key`
// was pressed, 'C' when pressed with Ctrl, '.' when not.
std::string presses_seen(const std::vector<std::vector<pdf::shell::KeyEvent>>& arrivals, int key,
                         std::size_t frames) {
  ImGuiContext* context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = {800, 600};
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  std::deque<pdf::shell::KeyEvent> waiting;
  std::string seen;
  for (std::size_t frame = 0; frame < frames; ++frame) {
    if (frame < arrivals.size())
      waiting.insert(waiting.end(), arrivals[frame].begin(), arrivals[frame].end());
    pdf::shell::feed_key_events(waiting, io);
    ImGui::NewFrame();
    const bool pressed = ImGui::IsKeyPressed(key, false);
    seen += !pressed ? '.' : io.KeyCtrl ? 'C' : 'P';
    ImGui::Render();
  }
  EXPECT_TRUE(waiting.empty());
  EXPECT_FALSE(io.KeysDown[key]) << "every key is let go in the end";
  EXPECT_FALSE(io.KeyCtrl);
  ImGui::DestroyContext(context);
  return seen;
}

constexpr int S = GLFW_KEY_S;
constexpr int A = GLFW_KEY_A;
constexpr int Delete = GLFW_KEY_DELETE;
constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL;

TEST(ShellRunLoop, keys_pressed_and_let_go_between_two_frames_are_each_seen_once) {
  using pdf::shell::KeyEvent;
  struct Case {
    const char* name;
    std::vector<KeyEvent> events;  // all arrive before the first frame
    int key;
    std::string pressed;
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
    EXPECT_EQ(presses_seen({c.events}, c.key, c.pressed.size()), c.pressed);
  }
}

TEST(ShellRunLoop, a_fast_typists_keys_keep_the_modifiers_they_came_with) {
  using pdf::shell::KeyEvent;
  struct Case {
    const char* name;
    std::vector<std::vector<KeyEvent>> arrivals;
    int key;
    std::string pressed;
  };
  const Case cases[] = {
      {"Ctrl held, then Delete and the Ctrl release in one frame",
       {{{Ctrl, true}}, {{Delete, true}, {Ctrl, false}}, {{Delete, false}}},
       Delete,
       ".C.."},
      {"Ctrl held, then S pressed, let go and Ctrl let go in one frame",
       {{{Ctrl, true}}, {{S, true}, {S, false}, {Ctrl, false}}},
       S,
       ".C.."},
      {"Ctrl held, then S pressed, Ctrl let go, S let go",
       {{{Ctrl, true}}, {{S, true}, {Ctrl, false}, {S, false}}},
       S,
       ".C.."},
      {"Ctrl let go before S", {{{Ctrl, true}}, {{Ctrl, false}, {S, true}, {S, false}}}, S, ".P.."},
      {"S before Ctrl in one frame is a plain S",
       {{{S, true}, {Ctrl, true}, {S, false}, {Ctrl, false}}},
       S,
       "P..."},
      {"Ctrl and S together, let go later",
       {{{Ctrl, true}, {S, true}}, {}, {{Ctrl, false}, {S, false}}},
       S,
       "C..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(presses_seen(c.arrivals, c.key, c.pressed.size()), c.pressed);
  }
}

TEST(ShellScreenScale, the_forcing_variable_takes_a_number_from_half_to_four) {
  struct Case {
    const char* text;
    std::optional<float> scale;
  };
  const Case cases[] = {{"2", 2.0f},          {"1.5", 1.5f},           {"0.5", 0.5f},
                        {"4", 4.0f},          {nullptr, std::nullopt}, {"", std::nullopt},
                        {"2x", std::nullopt}, {"0", std::nullopt},     {"-2", std::nullopt},
                        {"9", std::nullopt},  {"nan", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(pdf::shell::forced_screen_scale(c.text), c.scale) << (c.text ? c.text : "unset");
  }
}

// The back end writes window coordinates; the frame works in units of `scale` pixels.
TEST(ShellScreenScale, input_moves_from_window_coordinates_into_units) {
  struct Case {
    const char* name;
    float scale;
    ImVec2 window_size;
    float pixels_per_coordinate;
    ImVec2 pointer;
    ImVec2 units;
    ImVec2 pointer_units;
  };
  const ImVec2 no_pointer{-FLT_MAX, -FLT_MAX};
  const Case cases[] = {
      {"window coordinates are pixels", 2, {2400, 1800}, 1, {200, 100}, {1200, 900}, {100, 50}},
      {"window coordinates are already units",
       2,
       {1200, 900},
       2,
       {200, 100},
       {1200, 900},
       {200, 100}},
      {"an ordinary screen", 1, {1200, 900}, 1, {200, 100}, {1200, 900}, {200, 100}},
      {"no pointer in the window", 2, {800, 600}, 1, no_pointer, {400, 300}, no_pointer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ImGuiContext* context = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = c.window_size;
    io.DisplayFramebufferScale = {c.pixels_per_coordinate, c.pixels_per_coordinate};
    io.MousePos = c.pointer;
    pdf::shell::use_screen_scale(io, c.scale);
    EXPECT_EQ(io.DisplaySize.x, c.units.x);
    EXPECT_EQ(io.DisplaySize.y, c.units.y);
    EXPECT_EQ(io.DisplayFramebufferScale.x, c.scale);
    EXPECT_EQ(io.MousePos.x, c.pointer_units.x);
    EXPECT_EQ(io.MousePos.y, c.pointer_units.y);
    ImGui::DestroyContext(context);
  }
}

namespace {

// Bakes the interface fonts at the screen's scale and measures a capital H on the first frame.
class ScaledTextApp final : public FrameApp {
 public:
  void prepare_fonts(ImFontAtlas& atlas, float screen_scale) override {
    definitions_ = pdf::shell::load_ui_fonts({});
    pdf::shell::add_liberation_families(definitions_);
    pdf::shell::add_ui_fonts(definitions_, atlas, 16, screen_scale);
  }
  void update(Shell& shell) override {
    const ImGuiIO& io = ImGui::GetIO();
    const ImFont* font = ImGui::GetFont();
    const ImFontGlyph* h = font->FindGlyph('H');
    units_high = ImGui::GetFontSize();
    screen_scale = shell.screen_scale();
    framebuffer_scale = io.DisplayFramebufferScale.x;
    display_width = io.DisplaySize.x;
    if (h) {
      texels_high = (h->V1 - h->V0) * static_cast<float>(io.Fonts->TexHeight);
      pixels_high = (h->Y1 - h->Y0) * font->Scale * io.DisplayFramebufferScale.x;
    }
    shell.close();
  }

  float units_high = 0;
  float screen_scale = 0;
  float framebuffer_scale = 0;
  float display_width = 0;
  float texels_high = 0;
  float pixels_high = 0;

 private:
  pdf::shell::FontDefinitions definitions_;
};

}  // namespace

TEST(ShellScreenScale, at_scale_2_text_is_twice_as_many_pixels_high_and_as_sharp) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  std::map<float, ScaledTextApp> apps;
  for (float scale : {1.0f, 2.0f}) {
    pdf::shell::WindowOptions options;
    options.width = 400;
    options.height = 300;
    options.min_width = 100;
    options.min_height = 100;
    options.screen_scale = scale;
    ScaledTextApp& app = apps[scale];
    const base::Status ran =
        pdf::shell::run(options, [&](Shell&) { return std::make_unique<Borrowed>(app); });
    ASSERT_TRUE(ran) << ran.error();
    EXPECT_EQ(app.screen_scale, scale);
    EXPECT_EQ(app.framebuffer_scale, scale);
    EXPECT_EQ(app.display_width, 400) << "the window is as many units wide at any scale";
    EXPECT_EQ(app.units_high, 16);
    EXPECT_NEAR(app.texels_high, app.pixels_high, 0.01f) << "one glyph texel per screen pixel";
  }
  ASSERT_GT(apps[1.0f].pixels_high, 0);
  EXPECT_NEAR(apps[2.0f].pixels_high / apps[1.0f].pixels_high, 2.0f, 0.1f);
}

namespace {

// The file named at start is opened before the window exists; its news must bring a frame as
// soon as it comes, not after the loop's longest sleep.
class WaitsForEarlyNews final : public FrameApp {
 public:
  void update(Shell& shell) override {
    if (!watchdog_) watchdog_ = std::make_unique<Watchdog>(shell.repainter());
    ++frames_;
    if (frames_ == 1) {
      worker_ = std::thread([this] {
        std::this_thread::sleep_for(300ms);  // the loop has run its first frames and sleeps
        asked_ = std::chrono::steady_clock::now();
        pdf::shell::startup_repainter().request_repaint();
      });
    }
    if (asked_.load() != std::chrono::steady_clock::time_point{}) {
      answered_after_ = std::chrono::steady_clock::now() - asked_.load();
      shell.close();
    }
  }
  ~WaitsForEarlyNews() override {
    if (worker_.joinable()) worker_.join();
  }
  std::chrono::steady_clock::duration answered_after_{};
  std::unique_ptr<Watchdog> watchdog_;

 private:
  int frames_ = 0;
  std::thread worker_;
  std::atomic<std::chrono::steady_clock::time_point> asked_{};
};

TEST(ShellRunLoop, work_begun_before_the_window_wakes_it_when_it_asks) {
  WaitsForEarlyNews app;
  ASSERT_TRUE(run_with(app));
  EXPECT_FALSE(app.watchdog_->fired());
  EXPECT_LT(app.answered_after_, 500ms) << "not the loop's longest sleep of a second";
}

}  // namespace

namespace {

// Draws a large black capital H on white from the fonts the window was given apart from the
// app, and two frames later reads back a row through the H's two stems (the test display's
// software driver keeps the frame shown in the back buffer).
class CapitalApp final : public FrameApp {
 public:
  void update(Shell& shell) override {
    if (++frames_ == 3) {
      int width = 0;
      int height = 0;
      glfwGetFramebufferSize(glfwGetCurrentContext(), &width, &height);
      row.resize(static_cast<std::size_t>(row_width_) * 4);
      glReadBuffer(GL_BACK);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadPixels(row_x_, height - 1 - row_y_, row_width_, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                   row.data());
      return shell.close();
    }
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize(io.DisplaySize);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32_WHITE);
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_BLACK);
    ImGui::Begin("capital", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("H");
    const ImFont* font = ImGui::GetFont();
    if (const ImFontGlyph* h = font->FindGlyph('H')) {
      const ImVec2 at = ImGui::GetItemRectMin();
      // A quarter down from the H's top: through both stems, above the bar.
      row_y_ = static_cast<int>(at.y + (h->Y0 * 0.75f + h->Y1 * 0.25f) * font->Scale);
      row_x_ = static_cast<int>(at.x + h->X0 * font->Scale);
      row_width_ = static_cast<int>((h->X1 - h->X0) * font->Scale);
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
  }

  std::vector<std::uint8_t> row;  // RGBA

 private:
  int frames_ = 0;
  int row_x_ = 0;
  int row_y_ = 0;
  int row_width_ = 1;
};

}  // namespace

// The fonts given apart from the app are made while the window is; the texture they are sent
// in must show each glyph's coverage, neither a solid block nor nothing.
TEST(ShellRunLoop, fonts_given_apart_from_the_app_draw_their_glyphs) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  pdf::shell::WindowOptions options;
  options.width = 300;
  options.height = 200;
  options.min_width = 100;
  options.min_height = 100;
  options.screen_scale = 1.0f;
  const auto definitions = std::make_shared<pdf::shell::FontDefinitions>();
  pdf::shell::add_liberation_families(*definitions);
  options.prepare_fonts = [definitions](ImFontAtlas& atlas, float screen_scale) {
    pdf::shell::add_ui_fonts(*definitions, atlas, 64, screen_scale);
  };
  CapitalApp app;
  const base::Status ran =
      pdf::shell::run(options, [&](Shell&) { return std::make_unique<Borrowed>(app); });
  ASSERT_TRUE(ran) << ran.error();
  ASSERT_GE(app.row.size(), 4u * 20) << "the H is wider than 20 pixels at 64";
  // Along the row: a black stem, white between, the other black stem.
  std::string seen;
  for (std::size_t i = 0; i < app.row.size(); i += 4) {
    const char tone = app.row[i] < 64 ? 'k' : app.row[i] > 192 ? 'w' : '~';
    if (tone != '~' && (seen.empty() || seen.back() != tone)) seen += tone;
  }
  EXPECT_NE(seen.find("kwk"), std::string::npos) << seen;
}
