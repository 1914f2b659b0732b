#include "pdf/shell/run_loop.hpp"

#define GLFW_INCLUDE_NONE
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <dlfcn.h>
#include <imgui_freetype.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "pdf/shell/atlas_cache.hpp"
#include "pdf/shell/bench_marks.hpp"
#include "pdf/shell/desktop_scale.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "platform/pointer.hpp"
#include "ui/window_shadows.hpp"

namespace pdf::shell {

namespace {

// [SECTION] Close signals
// A signal interrupts the wait in glfwWaitEventsTimeout only on the thread it lands on, so a
// signal caught elsewhere is passed on to the GUI thread.

volatile std::sig_atomic_t g_close_signal = 0;
pthread_t g_gui_thread;

void on_close_signal(int signal_number) {
  g_close_signal = 1;
  if (!pthread_equal(pthread_self(), g_gui_thread)) pthread_kill(g_gui_thread, signal_number);
}

class CloseSignals {
 public:
  CloseSignals() {
    g_close_signal = 0;
    g_gui_thread = pthread_self();
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
      struct sigaction action = {};
      action.sa_handler = on_close_signal;
      sigemptyset(&action.sa_mask);
      action.sa_flags = 0;  // no SA_RESTART: the wait must see EINTR
      sigaction(kSignals[i], &action, &saved_[i]);
      // A signal the parent chose to ignore (nohup, background jobs) stays ignored.
      if (saved_[i].sa_handler == SIG_IGN) sigaction(kSignals[i], &saved_[i], nullptr);
    }
  }
  ~CloseSignals() {
    for (std::size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }
  CloseSignals(const CloseSignals&) = delete;
  CloseSignals& operator=(const CloseSignals&) = delete;

  static bool take() {
    if (!g_close_signal) return false;
    g_close_signal = 0;
    return true;
  }
  static bool pending() { return g_close_signal != 0; }

 private:
  static constexpr std::array<int, 2> kSignals = {SIGTERM, SIGINT};
  std::array<struct sigaction, 2> saved_{};
};

// [SECTION] Helpers

// GLFW may only be woken while it is up; a worker's request can come at any time.
std::mutex g_glfw_lock;
bool g_glfw_up = false;

void wake_glfw() {
  std::lock_guard lock(g_glfw_lock);
  if (g_glfw_up) glfwPostEmptyEvent();
}

void set_glfw_up(bool up) {
  std::lock_guard lock(g_glfw_lock);
  g_glfw_up = up;
}

std::string glfw_error_text() {
  const char* description = nullptr;
  glfwGetError(&description);
  return description ? std::string(description) : std::string("no reason given");
}

ImTextureID to_texture_id(GLuint name) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
}
GLuint to_gl_name(ImTextureID id) {
  return static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(id));
}

bool fits(int width, int height, std::span<const std::uint8_t> pixels) {
  return width > 0 && height > 0 &&
         pixels.size() / 4 / static_cast<std::size_t>(width) >= static_cast<std::size_t>(height);
}

void upload(GLuint name, int width, int height, std::span<const std::uint8_t> pixels) {
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Mesa unloads its driver when GLFW closes the display, and GLFW unloads EGL, and the leak
// checker cannot then name their own allocations to suppress them. Keeping every loaded
// *_dri.so and EGL library until exit lets it.
void keep_gl_driver_loaded() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
        if (name.ends_with("_dri.so") || name.find("/libEGL") != std::string_view::npos)
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
#endif
}

// [SECTION] Keys

bool any_down(const ImGuiIO& io, int left, int right) {
  return io.KeysDown[left] || io.KeysDown[right];
}

bool is_modifier(int key) {
  return key == GLFW_KEY_LEFT_CONTROL || key == GLFW_KEY_RIGHT_CONTROL ||
         key == GLFW_KEY_LEFT_SHIFT || key == GLFW_KEY_RIGHT_SHIFT || key == GLFW_KEY_LEFT_ALT ||
         key == GLFW_KEY_RIGHT_ALT || key == GLFW_KEY_LEFT_SUPER || key == GLFW_KEY_RIGHT_SUPER;
}

}  // namespace

void feed_key_events(std::deque<KeyEvent>& events, ImGuiIO& io) {
  std::unordered_set<int> changed;
  bool other_key_changed = false;
  while (!events.empty()) {
    const KeyEvent event = events.front();
    const bool known = event.key >= 0 && event.key < static_cast<int>(std::size(io.KeysDown));
    if (known && io.KeysDown[event.key] != event.down) {
      // Down and up in one frame would read as never pressed.
      if (changed.contains(event.key)) break;
      // The frame reads one state of the modifiers for all its keys: one that changes after a
      // key would lend that key modifiers it did not come with.
      const bool modifier = is_modifier(event.key);
      if (modifier && other_key_changed) break;
      other_key_changed = other_key_changed || !modifier;
      changed.insert(event.key);
      io.KeysDown[event.key] = event.down;
    }
    events.pop_front();
  }
  io.KeyCtrl = any_down(io, GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  io.KeyShift = any_down(io, GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  io.KeyAlt = any_down(io, GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  io.KeySuper = any_down(io, GLFW_KEY_LEFT_SUPER, GLFW_KEY_RIGHT_SUPER);
}

namespace {

// [SECTION] The window

class GlfwShell final : public Shell {
 public:
  GlfwShell(GLFWwindow* window, std::string title)
      : window_(window), title_(std::move(title)), repainter_(Repainter::make(wake_glfw)) {
    glfwSetWindowUserPointer(window_, this);
    install_callbacks();
  }
  ~GlfwShell() override {
    glfwSetWindowUserPointer(window_, nullptr);
    repainter_.disconnect();
    for (GLuint name : textures_) glDeleteTextures(1, &name);
  }
  GlfwShell(const GlfwShell&) = delete;
  GlfwShell& operator=(const GlfwShell&) = delete;

  Repainter repainter() override { return repainter_; }

  bool close_requested() const override { return close_requested_; }
  void cancel_close() override { close_cancelled_ = true; }
  void close() override { close_now_ = true; }

  std::vector<std::filesystem::path> take_dropped_files() override {
    return std::exchange(dropped_, {});
  }

  void set_title(std::string_view title) override {
    // The app sets its title every frame; X11 only hears of real changes.
    if (title == title_) return;
    title_ = title;
    glfwSetWindowTitle(window_, title_.c_str());
  }

  void set_icon(const RgbaImage& icon) override {
    if (!fits(icon.width, icon.height, icon.pixels)) {
      glfwSetWindowIcon(window_, 0, nullptr);
      return;
    }
    GLFWimage image{icon.width, icon.height, const_cast<unsigned char*>(icon.pixels.data())};
    glfwSetWindowIcon(window_, 1, &image);
  }

  void focus() override {
    if (glfwGetWindowAttrib(window_, GLFW_ICONIFIED)) glfwRestoreWindow(window_);
    glfwShowWindow(window_);
    glfwFocusWindow(window_);
  }

  ImTextureID create_texture(int width, int height, std::span<const std::uint8_t> pixels) override {
    if (!fits(width, height, pixels)) return nullptr;
    GLuint name = 0;
    glGenTextures(1, &name);
    if (name == 0) return nullptr;
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    upload(name, width, height, pixels);
    textures_.insert(name);
    return to_texture_id(name);
  }

  void update_texture(ImTextureID texture, int width, int height,
                      std::span<const std::uint8_t> pixels) override {
    const GLuint name = to_gl_name(texture);
    if (!textures_.contains(name) || !fits(width, height, pixels)) return;
    upload(name, width, height, pixels);
  }

  void free_texture(ImTextureID texture) override {
    GLuint name = to_gl_name(texture);
    if (textures_.erase(name) == 0) return;
    glDeleteTextures(1, &name);
  }

  void fonts_changed() override { fonts_changed_ = true; }

  float screen_scale() const override { return screen_scale_; }

  std::optional<bool> full_screen() const override {
    return glfwGetWindowMonitor(window_) != nullptr;
  }

  void enter_full_screen() override {
    if (glfwGetWindowMonitor(window_)) return;
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    // Kept so that leaving full screen puts the window back where it was.
    glfwGetWindowPos(window_, &windowed_.x, &windowed_.y);
    glfwGetWindowSize(window_, &windowed_.width, &windowed_.height);
    glfwSetWindowMonitor(window_, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  }

  void leave_full_screen() override {
    if (!glfwGetWindowMonitor(window_)) return;
    glfwSetWindowMonitor(window_, nullptr, windowed_.x, windowed_.y, windowed_.width,
                         windowed_.height, GLFW_DONT_CARE);
  }

  // Run loop side.
  // Takes the keys from the ImGui back end, which would write them straight into io.KeysDown.
  void take_over_keys() {
    glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
      GlfwShell* shell = of(w);
      if (!shell) return;
      shell->events_seen_ = true;
      // ImGui makes its own repeats from how long a key is held.
      if (action == GLFW_PRESS || action == GLFW_RELEASE)
        shell->keys_.push_back({key, action == GLFW_PRESS});
    });
  }
  std::deque<KeyEvent>& waiting_keys() { return keys_; }
  bool take_events_seen() { return std::exchange(events_seen_, false); }
  bool take_fonts_changed() { return std::exchange(fonts_changed_, false); }
  // Reads the screen's scale; true when it changed since the last call.
  bool take_screen_scale_changed(std::optional<float> forced) {
    float scale = 1.0f;
    if (forced) {
      scale = *forced;
    } else {
      float y = 1.0f;
      glfwGetWindowContentScale(window_, &scale, &y);
      if (!(scale > 0.0f) || !std::isfinite(scale)) scale = 1.0f;
    }
    if (scale == screen_scale_) return false;
    screen_scale_ = scale;
    return true;
  }
  void begin_frame(bool close_requested) {
    close_requested_ = close_requested;
    close_cancelled_ = false;
  }
  bool closing_after_frame() const { return close_now_ || (close_requested_ && !close_cancelled_); }

 private:
  static GlfwShell* of(GLFWwindow* window) {
    return static_cast<GlfwShell*>(glfwGetWindowUserPointer(window));
  }
  static void seen(GLFWwindow* window) {
    if (GlfwShell* shell = of(window)) shell->events_seen_ = true;
  }

  // Set before the ImGui back end installs its own, which then call these first-installed ones.
  void install_callbacks() {
    glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double, double) { seen(w); });
    glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int, int, int) { seen(w); });
    glfwSetScrollCallback(window_, [](GLFWwindow* w, double, double) { seen(w); });
    glfwSetCharCallback(window_, [](GLFWwindow* w, unsigned int) { seen(w); });
    glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int) { seen(w); });
    glfwSetCursorEnterCallback(window_, [](GLFWwindow* w, int) { seen(w); });
    glfwSetWindowSizeCallback(window_, [](GLFWwindow* w, int, int) { seen(w); });
    glfwSetFramebufferSizeCallback(window_, [](GLFWwindow* w, int, int) { seen(w); });
    glfwSetWindowRefreshCallback(window_, [](GLFWwindow* w) { seen(w); });
    glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int) { seen(w); });
    glfwSetWindowContentScaleCallback(window_, [](GLFWwindow* w, float, float) { seen(w); });
    glfwSetDropCallback(window_, [](GLFWwindow* w, int count, const char** paths) {
      GlfwShell* shell = of(w);
      if (!shell) return;
      for (int i = 0; i < count; ++i) shell->dropped_.emplace_back(std::string(paths[i]));
      shell->events_seen_ = true;
    });
  }

  struct WindowedPlace {
    int x = 0;
    int y = 0;
    int width = 1200;
    int height = 900;
  };

  GLFWwindow* window_;
  WindowedPlace windowed_;
  std::string title_;
  Repainter repainter_;
  std::unordered_set<GLuint> textures_;
  std::vector<std::filesystem::path> dropped_;
  std::deque<KeyEvent> keys_;
  bool events_seen_ = false;
  bool fonts_changed_ = false;
  float screen_scale_ = 0.0f;  // none read yet
  bool close_requested_ = false;
  bool close_cancelled_ = false;
  bool close_now_ = false;
};

// [SECTION] Start and end

// Undoes, in reverse, whatever part of the start-up got done.
struct Teardown {
  bool glfw = false;
  GLFWwindow* window = nullptr;
  bool imgui = false;
  bool glfw_backend = false;
  bool gl_backend = false;
  ~Teardown() {
    if (gl_backend) ImGui_ImplOpenGL3_Shutdown();
    if (glfw_backend) ImGui_ImplGlfw_Shutdown();
    if (imgui) ImGui::DestroyContext();
    if (window) glfwDestroyWindow(window);
    if (glfw) {
      set_glfw_up(false);
      glfwTerminate();
    }
  }
};

struct GlVersion {
  int major;
  int minor;
  bool core;
  const char* glsl;
};

// Mesa's llvmpipe (under Xvfb) gives 3.3 core; older drivers may only offer 3.0.
constexpr std::array<GlVersion, 2> kGlVersions = {
    {{3, 3, true, "#version 150"}, {3, 0, false, "#version 130"}}};

// EGL before GLX: GLX's choice of a framebuffer reads every attribute of every configuration
// the server offers, about a third of the work of a start. A system without EGL takes GLX.
constexpr std::array<int, 2> kContextApis = {GLFW_EGL_CONTEXT_API, GLFW_NATIVE_CONTEXT_API};

GLFWwindow* open_window(const WindowOptions& options, const char** glsl) {
  // A forced scale sizes the window itself; otherwise the window system scales it by the
  // screen's content scale, and again when it moves to a screen of another scale.
  const float size_scale = options.screen_scale.value_or(1.0f);
  const int width = static_cast<int>(std::lround(options.width * size_scale));
  const int height = static_cast<int>(std::lround(options.height * size_scale));
  for (const int api : kContextApis) {
    for (const GlVersion& version : kGlVersions) {
      glfwDefaultWindowHints();
      glfwWindowHint(GLFW_CONTEXT_CREATION_API, api);
      glfwWindowHint(GLFW_SCALE_TO_MONITOR, options.screen_scale ? GLFW_FALSE : GLFW_TRUE);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, version.major);
      glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, version.minor);
      if (version.core) glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
      glfwWindowHintString(GLFW_X11_CLASS_NAME, options.title.c_str());
      glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.title.c_str());
      GLFWwindow* window = glfwCreateWindow(width, height, options.title.c_str(), nullptr, nullptr);
      if (window) {
        *glsl = version.glsl;
        return window;
      }
    }
  }
  return nullptr;
}

// Window coordinates per unit: on most systems window coordinates are pixels, on some they are
// already units and only the framebuffer is larger.
float window_coordinates_per_unit(GLFWwindow* window, float screen_scale) {
  int window_width = 0;
  int height = 0;
  int framebuffer_width = 0;
  glfwGetWindowSize(window, &window_width, &height);
  glfwGetFramebufferSize(window, &framebuffer_width, &height);
  if (window_width <= 0 || framebuffer_width <= 0) return screen_scale;
  return screen_scale * static_cast<float>(window_width) / static_cast<float>(framebuffer_width);
}

void set_size_limits(GLFWwindow* window, const WindowOptions& options, float screen_scale) {
  const float per_unit = window_coordinates_per_unit(window, screen_scale);
  glfwSetWindowSizeLimits(window, static_cast<int>(std::lround(options.min_width * per_unit)),
                          static_cast<int>(std::lround(options.min_height * per_unit)),
                          GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// The names of the atlas's fonts that do not build on their own.
std::set<std::string> unbuildable_fonts(const ImFontAtlas& atlas) {
  std::set<std::string> names;
  for (const ImFontConfig& config : atlas.ConfigData) {
    ImFontAtlas alone;
    alone.FontBuilderIO = atlas.FontBuilderIO;
    ImFontConfig copy = config;
    copy.FontDataOwnedByAtlas = false;  // still the first atlas's
    copy.MergeMode = false;
    copy.DstFont = nullptr;
    alone.AddFont(&copy);
    if (!alone.Build()) names.insert(config.Name);
  }
  return names;
}

// The toolkit copies a face's file each time the face is added, once for every size: tens of
// megabytes that nothing reads once the atlas is built, since every build adds its faces anew.
void release_face_copies(ImFontAtlas& atlas) {
  for (ImFontConfig& config : atlas.ConfigData) {
    if (config.FontDataOwnedByAtlas) IM_FREE(config.FontData);
    config.FontData = nullptr;
    config.FontDataSize = 0;
  }
}

void prepare_atlas(const FontPreparer& prepare, ImFontAtlas& atlas, float screen_scale) {
  atlas.Clear();
  if (ImGui::GetCurrentContext() && ImGui::GetIO().Fonts == &atlas)
    ImGui::GetIO().FontDefault = nullptr;  // pointed into the fonts just cleared
  prepare(atlas, screen_scale);
  if (atlas.ConfigData.empty()) atlas.AddFontDefault();
}

FontPreparer fonts_of(const WindowOptions& options, FrameApp& app) {
  if (options.prepare_fonts) return options.prepare_fonts;
  return [&app](ImFontAtlas& atlas, float screen_scale) { app.prepare_fonts(atlas, screen_scale); };
}

// The screen scale the window will have, read before it exists and before GLFW starts. A wrong
// guess costs a second atlas, built once the window's scale is known.
float scale_before_window(const WindowOptions& options) {
  if (options.screen_scale) return *options.screen_scale;
  return desktop_font_scale();
}

// Sends the built atlas to the GPU. The first upload also makes the back end's shaders: left
// to the first frame, they would come with a second font texture, the first one never freed.
// Whether textures can hand out one channel as another (GL 3.3).
bool gl_swizzles_textures() {
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 3 || (major == 3 && minor >= 3);
}

void make_font_texture(bool first) {
  if (first) {
    ImGui_ImplOpenGL3_CreateDeviceObjects();
  } else {
    ImGui_ImplOpenGL3_CreateFontsTexture();
  }
}

void upload_fonts(bool first) {
  ImGuiIO& io = ImGui::GetIO();
  ImFontAtlas* fonts = io.Fonts;
  if (fonts->TexPixelsAlpha8 && !fonts->TexPixelsRGBA32 && gl_swizzles_textures()) {
    // The back end would make a white copy of the atlas four times its size, keep it and
    // upload it. It is given one white pixel instead, and its texture then takes the atlas's
    // coverage as one channel, read as white of that opacity: the same look.
    ImFontAtlas stand_in;
    stand_in.TexWidth = 1;
    stand_in.TexHeight = 1;
    stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(sizeof(unsigned int)));
    *stand_in.TexPixelsRGBA32 = IM_COL32_WHITE;
    io.Fonts = &stand_in;
    make_font_texture(first);
    io.Fonts = fonts;
    fonts->SetTexID(stand_in.TexID);
    glBindTexture(GL_TEXTURE_2D, to_gl_name(fonts->TexID));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, fonts->TexWidth, fonts->TexHeight, 0, GL_RED,
                 GL_UNSIGNED_BYTE, fonts->TexPixelsAlpha8);
    const GLint white_of_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_of_coverage);
    glBindTexture(GL_TEXTURE_2D, 0);
  } else {
    make_font_texture(first);
  }
  // Sampled as the page pictures are: a software GL driver then draws both with one compiled
  // program, which it keeps between runs; the back end's repeating texture needed another,
  // compiled again at every start (about a third of a start's work).
  glBindTexture(GL_TEXTURE_2D, to_gl_name(ImGui::GetIO().Fonts->TexID));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void build_fonts(const FontPreparer& prepare, float screen_scale, bool first,
                 const std::optional<std::filesystem::path>& cache = std::nullopt) {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  build_font_atlas(prepare, *ImGui::GetIO().Fonts, screen_scale, cache);
  upload_fonts(first);
}

// Some of ImGui's state moves on with time rather than input: a held button repeats, a
// resting pointer brings up a tooltip, the text caret blinks.
void ask_for_timed_frames(const Repainter& repainter) {
  using namespace std::chrono_literals;
  const ImGuiIO& io = ImGui::GetIO();
  const ImGuiContext& g = *GImGui;
  if (std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), [](bool down) { return down; }))
    repainter.request_repaint_after(33ms);
  else if (g.HoveredId != 0 && g.HoveredIdTimer < 2.0f)
    repainter.request_repaint_after(100ms);
  // Only the caret's changes need a frame: a frame every 200 ms cost a quarter of a core.
  if (io.WantTextInput && io.ConfigInputTextCursorBlink) {
    const ImGuiInputTextState* field = ImGui::GetInputTextState(g.ActiveId);
    repainter.request_repaint_after(field ? caret_blink_change_after(field->CursorAnim) : 200ms);
  }
}

void draw_frame(GLFWwindow* window, GlfwShell& shell, FrameApp& app, const ImVec4& clear,
                ui::ShadowedDrawData& shadows) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  use_screen_scale(ImGui::GetIO(), shell.screen_scale());
  feed_key_events(shell.waiting_keys(), ImGui::GetIO());
  ImGui::NewFrame();
  app.update(shell);
  ImGui::Render();
  int width = 0;
  int height = 0;
  glfwGetFramebufferSize(window, &width, &height);
  glViewport(0, 0, width, height);
  glClearColor(clear.x, clear.y, clear.z, clear.w);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(shadows.with_shadows(*ImGui::GetDrawData()));
  glfwSwapBuffers(window);
}

}  // namespace

std::optional<float> forced_screen_scale(const char* text) {
  if (!text || !*text) return std::nullopt;
  char* end = nullptr;
  const float scale = std::strtof(text, &end);
  if (*end != '\0' || !(scale >= 0.5f && scale <= 4.0f)) return std::nullopt;
  return scale;
}

void use_desktop_double_click(ImGuiIO& io, std::optional<std::chrono::milliseconds> setting) {
  io.MouseDoubleClickTime =
      std::chrono::duration<float>(platform::double_click_time(setting)).count();
}

void use_screen_scale(ImGuiIO& io, float screen_scale) {
  const float pixels_per_coordinate = io.DisplayFramebufferScale.x;
  if (!(screen_scale > 0.0f) || !(pixels_per_coordinate > 0.0f)) return;
  const float coordinates_per_unit = screen_scale / pixels_per_coordinate;
  io.DisplaySize = {io.DisplaySize.x / coordinates_per_unit,
                    io.DisplaySize.y / coordinates_per_unit};
  io.DisplayFramebufferScale = {screen_scale, screen_scale};
  if (ImGui::IsMousePosValid(&io.MousePos)) {
    io.MousePos = {io.MousePos.x / coordinates_per_unit, io.MousePos.y / coordinates_per_unit};
  }
}

bool build_font_atlas(FrameApp& app, ImFontAtlas& atlas, float screen_scale,
                      const std::optional<std::filesystem::path>& cache) {
  return build_font_atlas(
      [&app](ImFontAtlas& fonts, float scale) { app.prepare_fonts(fonts, scale); }, atlas,
      screen_scale, cache);
}

bool build_font_atlas(const FontPreparer& app, ImFontAtlas& atlas, float screen_scale,
                      const std::optional<std::filesystem::path>& cache) {
  prepare_atlas(app, atlas, screen_scale);
  const std::uint64_t key = cache ? atlas_key(atlas) : 0;
  if (cache && read_cached_atlas(atlas, key, *cache)) {
    release_face_copies(atlas);
    return true;
  }
  if (atlas.Build()) {
    if (cache) write_cached_atlas(atlas, key, *cache);
    release_face_copies(atlas);
    return true;
  }
  // One face FreeType cannot read is left out (its runs show in the standard family); the
  // interface keeps the rest.
  leave_out_screen_fonts(unbuildable_fonts(atlas));
  prepare_atlas(app, atlas, screen_scale);
  if (atlas.Build()) {
    release_face_copies(atlas);
    return true;
  }
  // Text of some kind, whatever failed.
  atlas.Clear();
  if (ImGui::GetCurrentContext() && ImGui::GetIO().Fonts == &atlas)
    ImGui::GetIO().FontDefault = nullptr;
  atlas.AddFontDefault();
  atlas.Build();
  return false;
}

Repainter startup_repainter() {
  static const Repainter repainter = Repainter::make(wake_glfw);
  return repainter;
}

base::Status run(const WindowOptions& options, const AppCreator& make_app) {
  // From before the window shows: a close asked for while it is being made is not lost.
  CloseSignals signals;
  Teardown teardown;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  teardown.imgui = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.Fonts->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();

  // The toolkit is left to that thread until the window is made. It starts before the window
  // system, which takes long enough to start that the atlas would come after the window.
  std::future<float> early_atlas;
  if (options.prepare_fonts) {
    try {
      early_atlas = std::async(std::launch::async, [&options, &io] {
        const float scale = scale_before_window(options);
        build_font_atlas(options.prepare_fonts, *io.Fonts, scale, options.font_atlas_cache);
        return scale;
      });
    } catch (const std::system_error&) {
      // No thread to spare: built below.
    }
  }

  // A display server busy with many clients connecting at once refuses a connection now and
  // then; it takes the next one.
  bool started = glfwInit();
  for (int retry = 0; !started && retry < 4; ++retry) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100 << retry));
    started = glfwInit();
  }
  if (!started) return base::fail("The window system could not start: " + glfw_error_text());
  teardown.glfw = true;
  set_glfw_up(true);

  // The desktop's settings service may first have to be started: asked while the window is made.
  auto double_click = std::async(std::launch::async | std::launch::deferred,
                                 platform::desktop_double_click_setting);

  const char* glsl = nullptr;
  teardown.window = open_window(options, &glsl);
  const float early_scale = early_atlas.valid() ? early_atlas.get() : 0.0f;  // 0: none built
  if (!teardown.window) return base::fail("The window could not be opened: " + glfw_error_text());
  GLFWwindow* window = teardown.window;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);
  keep_gl_driver_loaded();
  use_desktop_double_click(io, double_click.get());

  // The shell's callbacks go in before the back end's, which chain to them.
  auto shell = std::make_unique<GlfwShell>(window, options.title);
  shell->set_icon(options.icon);
  if (!ImGui_ImplGlfw_InitForOpenGL(window, true))
    return base::fail("The window could not take input.");
  teardown.glfw_backend = true;
  shell->take_over_keys();
  if (!ImGui_ImplOpenGL3_Init(glsl)) return base::fail("OpenGL could not be loaded.");
  teardown.gl_backend = true;

  std::unique_ptr<FrameApp> app = make_app(*shell);
  if (!app) return base::fail("The application could not be started.");
  shell->take_screen_scale_changed(options.screen_scale);
  set_size_limits(window, options, shell->screen_scale());
  const FontPreparer prepare_fonts = fonts_of(options, *app);
  // Later atlases (new mark fonts, another screen) are built as they come: the one kept is what
  // the next start asks for first.
  if (early_scale == shell->screen_scale()) {
    upload_fonts(true);
  } else {
    build_fonts(prepare_fonts, shell->screen_scale(), true, options.font_atlas_cache);
  }
  ui::ShadowedDrawData shadows;

  // ImGui lays windows out one frame after it first sees them, and a click often shows its
  // effect a frame later: so a frame with input is followed by one more.
  int frames_owed = 3;
  constexpr double kLongestSleep = 1.0;
  const Repainter repainter = shell->repainter();
  // The file's open began before the window: its news would otherwise wait for the next input
  // or the longest sleep.
  const Repainter early = startup_repainter();
  for (;;) {
    if (frames_owed > 0 || CloseSignals::pending()) {
      glfwPollEvents();
    } else {
      double timeout = kLongestSleep;
      for (const Repainter& asked : {repainter, early}) {
        if (auto deadline = asked.deadline()) {
          const std::chrono::duration<double> left = *deadline - Repainter::Clock::now();
          timeout = std::min(timeout, std::clamp(left.count(), 0.0, kLongestSleep));
        }
      }
      if (timeout > 0) {
        glfwWaitEventsTimeout(timeout);
      } else {
        glfwPollEvents();
      }
    }
    if (shell->take_events_seen()) frames_owed = std::max(frames_owed, 2);
    bool close_requested = CloseSignals::take();
    if (glfwWindowShouldClose(window)) {
      close_requested = true;
      glfwSetWindowShouldClose(window, GLFW_FALSE);
    }
    const auto soon = Repainter::Clock::now() + std::chrono::microseconds(500);
    const bool due = repainter.take_due(soon) | early.take_due(soon);
    if (frames_owed == 0 && !due && !close_requested) continue;
    frames_owed = std::max(frames_owed - 1, 0);

    const bool rescaled = shell->take_screen_scale_changed(options.screen_scale);
    if (rescaled) set_size_limits(window, options, shell->screen_scale());
    if (shell->take_fonts_changed() || rescaled)
      build_fonts(prepare_fonts, shell->screen_scale(), false);
    shell->begin_frame(close_requested);
    draw_frame(window, *shell, *app, options.clear_color, shadows);
    if (report_frame_shown()) shell->close();
    ask_for_timed_frames(repainter);
    if (shell->closing_after_frame()) break;
    if (!shell->waiting_keys().empty()) frames_owed = std::max(frames_owed, 1);
  }

  // The app may still hold textures and repainters; it goes first, the GL objects after it.
  app.reset();
  shell.reset();
  return {};
}

}  // namespace pdf::shell
