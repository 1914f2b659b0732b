#pragma once

// The window's run loop: one GLFW window with an OpenGL context and a Dear ImGui context. It
// draws a frame when there is input, when a repaint is due, or when the window must be redrawn,
// and sleeps otherwise.

#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "pdf/shell/repainter.hpp"
#include "pdfedit/model/rgba_image.hpp"
#include "ui/palette.hpp"
#include "ui/widget_paint.hpp"

namespace pdf::shell {

// Pixels as 8-bit red, green, blue, alpha, row after row from the top.
using pdfedit::RgbaImage;

// What a frame's update may ask of the window. Everything here is for the GUI thread only;
// other threads take a `repainter()`.
class Shell {
 public:
  virtual ~Shell() = default;

  virtual Repainter repainter() = 0;
  void request_repaint() { repainter().request_repaint(); }
  void request_repaint_after(std::chrono::milliseconds delay) {
    repainter().request_repaint_after(delay);
  }

  // The user (or the system) asked to close the window since the last frame. Unless the update
  // calls `cancel_close`, the window closes after this frame.
  virtual bool close_requested() const = 0;
  virtual void cancel_close() = 0;
  // Closes the window after this frame, without asking.
  virtual void close() = 0;

  // The paths dropped on the window since the last call, in the order dropped.
  virtual std::vector<std::filesystem::path> take_dropped_files() = 0;

  virtual void set_title(std::string_view title) = 0;
  // An image without pixels removes the icon.
  virtual void set_icon(const RgbaImage& icon) = 0;
  // Restores the window when minimised and brings it to the front.
  virtual void focus() = 0;

  // A texture of `width` by `height` RGBA pixels; `pixels` holds at least width * height * 4
  // bytes. Gives a null id for an empty or short image.
  virtual ImTextureID create_texture(int width, int height,
                                     std::span<const std::uint8_t> pixels) = 0;
  // Replaces a texture's pixels (and size); nothing happens for an id this shell did not make.
  virtual void update_texture(ImTextureID texture, int width, int height,
                              std::span<const std::uint8_t> pixels) = 0;
  virtual void free_texture(ImTextureID texture) = 0;

  // The app's fonts changed: `FrameApp::prepare_fonts` runs again before the next frame.
  virtual void fonts_changed() = 0;

  // Screen pixels per interface unit: 2 on a screen that shows everything twice as large.
  virtual float screen_scale() const { return 1.0f; }

  // Whether the window fills the screen now; none from a window that cannot tell.
  virtual std::optional<bool> full_screen() const { return std::nullopt; }
  // The window system may take a few frames to follow either request.
  virtual void enter_full_screen() {}
  virtual void leave_full_screen() {}
};

// The application the run loop drives: one `update` per frame, on the GUI thread.
class FrameApp {
 public:
  virtual ~FrameApp() = default;
  virtual void update(Shell& shell) = 0;
  // Adds the interface fonts to the atlas, between frames: before the first frame, after each
  // `Shell::fonts_changed` and when the screen scale changes. Fonts are baked at
  // `screen_scale` pixels per unit so that text stays sharp on a high-density screen. The
  // atlas is then built with FreeType and uploaded. With no font added, ImGui's own default
  // font is used.
  virtual void prepare_fonts(ImFontAtlas& atlas, float screen_scale) {
    (void)atlas;
    (void)screen_scale;
  }
};

// Called once when the window, its GL context and the ImGui context exist, before the first
// frame; it may set the style. Returning null ends the run with a failure.
using AppCreator = std::function<std::unique_ptr<FrameApp>(Shell& shell)>;

// Adds the interface fonts to an atlas, as `FrameApp::prepare_fonts` does.
using FontPreparer = std::function<void(ImFontAtlas& atlas, float screen_scale)>;

struct WindowOptions {
  std::string title = "Corvel PDF";
  int width = 1200;
  int height = 900;
  int min_width = 720;
  int min_height = 520;
  RgbaImage icon;
  // Behind the panels, as fractions of full intensity.
  ImVec4 clear_color =
      ImGui::ColorConvertU32ToFloat4(ui::hex_colour(ui::palette::window_clear, 180));
  // Screen pixels per unit to use instead of the window system's content scale; the window's
  // sizes above are in units.
  std::optional<float> screen_scale;
  // Where the first atlas built is kept for the next start (`read_cached_atlas`); none builds
  // it every time.
  std::optional<std::filesystem::path> font_atlas_cache;
  // The interface fonts, for an app whose fonts do not depend on its state: used instead of
  // `FrameApp::prepare_fonts`, and the first atlas is then made on another thread while the
  // window system makes the window, which takes longer. Called on one thread at a time.
  FontPreparer prepare_fonts;
};

// The environment variable that forces the screen scale (`WindowOptions::screen_scale`), for
// trying a high-density look on any screen.
inline constexpr const char* SCREEN_SCALE_VARIABLE = "CORVEL_PDF_SCALE";

// The scale that the variable's text asks for: a number from 0.5 to 4; none otherwise.
std::optional<float> forced_screen_scale(const char* text);

// Moves the input the window back end wrote in window coordinates (display size, framebuffer
// scale, pointer position) into units of `screen_scale` pixels each.
void use_screen_scale(ImGuiIO& io, float screen_scale);

// Two presses count as a double click within the desktop's own time (GTK's default without a
// setting), not the toolkit's shorter default.
void use_desktop_double_click(ImGuiIO& io, std::optional<std::chrono::milliseconds> setting);

// A key going down or up, as the window system reported it; `key` indexes `io.KeysDown`.
struct KeyEvent {
  int key = 0;
  bool down = false;
  bool operator==(const KeyEvent&) const = default;
};

// Dear ImGui 1.86 looks at which keys are down once a frame, so a key pressed and let go between
// two frames would never be seen. The window queues its key events instead, and before each
// frame this moves them into `io.KeysDown` in order, each key changing at most once: the first
// event that would change a key a second time, and all after it, wait for the next frame; so
// does a modifier key that changes after another key did, so that each key is read with the
// modifiers it came with.
// Events that change nothing are dropped. Sets the modifier flags from the keys.
void feed_key_events(std::deque<KeyEvent>& events, ImGuiIO& io);

// Clears the atlas, has the app add its fonts and builds it. When that fails, the fonts that do
// not build alone are left out of the screen fonts and the atlas is made again; false when
// only the toolkit's own font could be built. With a `cache` file, an atlas of the same fonts
// kept there is read instead of built, and one that had to be built is kept there. A built
// atlas holds no copy of its faces' files: a later build has the app add them again.
bool build_font_atlas(FrameApp& app, ImFontAtlas& atlas, float screen_scale = 1.0f,
                      const std::optional<std::filesystem::path>& cache = std::nullopt);
bool build_font_atlas(const FontPreparer& prepare, ImFontAtlas& atlas, float screen_scale = 1.0f,
                      const std::optional<std::filesystem::path>& cache = std::nullopt);

// A repainter for work started before the window exists (the open of the file named on the
// command line): `run` takes its requests as its own from the moment the loop starts, and until
// then they wait. Requests made when no window runs are dropped.
Repainter startup_repainter();

// Opens the window and runs frames until it closes. Fails with a description when the window
// system, the window or its OpenGL context cannot be made. SIGTERM and SIGINT count as a close
// request while the loop runs.
base::Status run(const WindowOptions& options, const AppCreator& make_app);

}  // namespace pdf::shell
