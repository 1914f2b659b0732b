/*
 * Takes a window's process from its command line through the run loop to an exit status. When an
 * open window accepts the file, the process ends early; otherwise font loading, the file and the
 * sign-in renewal are set going before the window exists. The state gathers in one `StartedApp`,
 * which is moved into the window's application when the shell asks for it. From then on, each
 * update hands the frame that state together with hooks to the shell and to the process-wide
 * spawner and dialogs.
 */
#include "pdf/frame/startup.hpp"

#include <imgui.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/background.hpp"
#include "launcher/update_worker.hpp"
#include "pdf/frame/native_question.hpp"
#include "pdf/frame/panels.hpp"
#include "pdf/frame/update.hpp"
#include "pdf/shell/atlas_cache.hpp"
#include "pdf/shell/config_folder.hpp"
#include "pdf/shell/font_fallback.hpp"
#include "pdf/shell/hand_off.hpp"
#include "pdf/shell/look.hpp"
#include "pdf/shell/screen_fonts.hpp"
#include "pdf/shell/settings.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/saving.hpp"
#include "platform/dialogs.hpp"
#include "platform/files.hpp"
#include "platform/memory.hpp"
#include "platform/process.hpp"
#include "ui/type_sizes.hpp"
#include "ui/widget_paint.hpp"

extern "C" {
extern const unsigned char corvel_window_icon[];
extern const unsigned long corvel_window_icon_size;
}

namespace fs = std::filesystem;

namespace pdf::frame {
namespace {

// Made on first use and kept until the process exits, so the pointers to it that the hooks and the
// update check hold stay valid while the window runs.
platform::PosixSpawner& process_spawner() {
  static platform::PosixSpawner spawner;
  return spawner;
}

// The self-update thread: this program's row of the family, checked on Linux.
void run_update_worker(UpdateWorkerStart start) {
  launcher::UpdateCheck check;
  check.app = {std::string(start.program.key), std::string(start.program.title),
               std::string(start.program.program), start.program.installer};
  check.running_version = start.running_version;
  check.install_location = start.install_location;
  check.platform = launcher::Platform::Linux;
  check.spawner = &process_spawner();
  launcher::update_worker(
      check,
      [&start](std::string version) {
        (void)start.report.send(std::move(version));
        // Asked for after the version is sent, so that the frame it causes can find the version
        // waiting.
        start.repainter.request_repaint();
      },
      [](std::chrono::seconds wait) { std::this_thread::sleep_for(wait); });
}

platform::Dialogs& native_dialogs() {
  // The spawner is complete before the dialogs built on it are, and statics are destroyed in
  // reverse order, so it also outlasts them.
  static platform::ZenityDialogs dialogs(process_spawner());
  return dialogs;
}

class WindowApp final : public shell::FrameApp {
 public:
  WindowApp(StartedApp started, shell::Shell& shell)
      : started_(std::move(started)), hooks_(make_hooks(shell)) {
    started_.app.account.attempt = std::move(started_.startup_refresh);
    started_.app.account.credentials = started_.credentials;
    started_.app.desktop.dialogs = &native_dialogs();
    // Set only here, after the move into this object: an address taken earlier would point into
    // the `StartedApp` that was moved from.
    started_.app.desktop.window = &started_.window;
    started_.app.desktop.spawner = &process_spawner();
    // The file named at start was read while the window was made: its first page is asked for
    // now, to be drawn while the fonts go to the GPU, not from the first frame on.
    started_.app.desktop.shell = &shell;
    state::take_opened_file(started_.app);
  }

  ~WindowApp() override { state::record_opened_recent_now(started_.app); }

  void update(shell::Shell& shell) override { frame::update(started_.app, shell, hooks_); }

 private:
  // What the frame borrows from this process.
  frame::FrameHooks make_hooks(shell::Shell& shell) {
    frame::FrameHooks hooks;
    // These three hold a reference to the shell, which must therefore outlive this object.
    hooks.window_full_screen = [&shell] { return shell.full_screen(); };
    hooks.enter_full_screen = [&shell] { shell.enter_full_screen(); };
    hooks.leave_full_screen = [&shell] { shell.leave_full_screen(); };
    hooks.window = &started_.window;
    hooks.dialogs = &native_dialogs();
    hooks.spawner = &process_spawner();
    hooks.install_location = frame::this_install_location;
    hooks.update_worker = run_update_worker;
    hooks.default_app_offer = [](state::App& app, PanelLayout& layout) {
      draw_default_app_offer(
          app, [] { return shell::this_computer_offer_inputs(process_spawner()); },
          process_spawner(), layout);
    };
    hooks.save = [](state::App& app) { return state::save_document(app, false); };
    return hooks;
  }

  // Must stay declared before the hooks: members are built in this order, and `make_hooks` stores
  // the address of `started_.window`. For the same reason the object must not be moved once built.
  StartedApp started_;
  frame::FrameHooks hooks_;
};

}  // namespace

shell::UiFonts add_window_fonts(const shell::FontDefinitions& definitions, ImFontAtlas& atlas,
                                float screen_scale) {
  shell::UiFonts fonts =
      shell::add_ui_fonts(definitions, atlas, ui::DEFAULT_TYPE_SIZE, screen_scale);
  // Takes the families made by the call above, so it has to follow it.
  ui::set_sized_faces(shell::add_sized_ui_fonts(definitions, fonts, atlas, ui::TYPE_SIZES,
                                                ui::DEFAULT_TYPE_SIZE, screen_scale));
  shell::add_screen_fonts(atlas);
  auto bold = fonts.families.find("pdf-b");
  // A missing bold family sets null, so that no face from an earlier call stays in use.
  ui::set_strong_font(bold == fonts.families.end() ? nullptr : bold->second);
  return fonts;
}

std::optional<fs::path> file_from_arguments(std::span<const std::string> arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The test for emptiness comes first, since `front` must not be called on an empty string.
    if (!argument.empty() && argument.front() == '-') continue;
    // An argument with some other extension does not end the search; the next one is tried.
    if (platform::has_extension_in(platform::OPENABLE_KINDS, argument)) return fs::path(argument);
  }
  return std::nullopt;
}

std::optional<base::Receiver<cloud::SessionOutcome>> start_startup_refresh(
    std::shared_ptr<platform::CredentialStore> store, const std::string& server,
    const net::ClientSettings& settings) {
  if (!store) return std::nullopt;
  auto entry = cloud::open_credential_entry(*store, server);
  if (!entry) return std::nullopt;
  // The read happens on the calling thread and can hold it up; only the renewal itself goes to the
  // background.
  auto token = entry->read();
  if (!token || token->empty()) return std::nullopt;
  auto [sender, receiver] = base::channel<cloud::SessionOutcome>();
  try {
    // The store pointer and the token are moved into the background call, so it does not depend on
    // this function's variables. The caller's own pointer to the store is unaffected.
    base::run_in_background(cloud::refresh_at_start, settings, std::move(store), std::move(*token),
                            std::move(sender));
  } catch (const std::system_error&) {
    // No thread: stay signed out rather than wait for an answer that never comes.
    return std::nullopt;
  }
  // The move is needed because a structured binding is not moved from implicitly on return.
  return std::move(receiver);
}

shell::RgbaImage decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return {};
  // Must be set before the size is computed. libpng then converts the stored pixels to four bytes
  // each, so a 16 by 16 image takes 16 * 16 * 4 = 1024 bytes.
  image.format = PNG_FORMAT_RGBA;
  shell::RgbaImage decoded;
  decoded.width = static_cast<int>(image.width);
  decoded.height = static_cast<int>(image.height);
  decoded.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 lets libpng use its default, rows packed without gaps, which matches the
  // size of the buffer.
  if (!png_image_finish_read(&image, nullptr, decoded.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  return decoded;
}

shell::RgbaImage window_icon() { return decode_png({corvel_window_icon, corvel_window_icon_size}); }

shell::FontDefinitions window_font_definitions(std::span<const fs::path> arial_candidates) {
  shell::FontDefinitions fonts = shell::load_ui_fonts(arial_candidates);
  shell::add_liberation_families(fonts);
  platform::FontconfigFonts installed;
  // Comes after both loads, because which scripts still need an installed face depends on the
  // faces already there.
  shell::add_script_fallbacks(fonts, installed);
  return fonts;
}

std::unique_ptr<shell::FrameApp> create_app(StartedApp started, shell::Shell& shell) {
  // Works on the current Dear ImGui context, so one must exist before this function is called.
  shell::apply_look(ImGui::GetStyle());
  // A reference into `started`: the registration has to be stored before the move below to travel
  // with it into the application.
  shell::WindowLinks& links = started.window.links;
  if (links.windows_dir)
    links.registration = shell::start_window_listener(*links.windows_dir, shell.repainter());
  return std::make_unique<WindowApp>(std::move(started), shell);
}

void start_file_then_sign_in(StartedApp& started, const std::optional<fs::path>& file,
                             std::shared_ptr<platform::CredentialStore> store,
                             const std::string& server) {
  if (file) state::open_file(started.app, *file);
  // Kept even if nothing can be renewed, because the window's account takes the store from here.
  // The next line passes a copy of the pointer, which leaves this one set.
  started.credentials = std::move(store);
  started.startup_refresh = start_startup_refresh(started.credentials, server, started.app.client);
}

int run_startup(int argc, char** argv) {
  platform::keep_freed_memory_for_reuse();
  shell::install_system_font_resolver();

  StartedApp started;
  // The edited-page preview workers report on copies of this one sending end.
  auto [preview_sender, preview_results] = base::channel<state::PreviewResult>();
  started.app.render.preview_sender.emplace(std::move(preview_sender));
  started.app.render.preview_results.emplace(std::move(preview_results));
  started.app.settings = shell::load_settings();
  if (auto folder = shell::config_folder()) started.window.links.windows_dir = *folder / "windows";
  started.app.desktop.ask = [](const std::string& title, const std::string& text,
                               const std::string& confirm) {
    return frame::ask_with_native_dialog(native_dialogs(), title, text, confirm);
  };
  started.window.open_new_window_process = [](const std::optional<fs::path>& path) {
    return state::open_new_window_process(process_spawner(), path);
  };

  const std::vector<std::string> arguments(argv, argv + argc);
  const std::optional<fs::path> file = file_from_arguments(arguments);
  // Tried before the fonts are loaded or a window is made, so a process that is not needed ends
  // with little work done. Without a file or a registry folder the process goes on to its own
  // window.
  if (file && started.window.links.windows_dir &&
      shell::hand_off_to_open_window(*started.window.links.windows_dir, *file, std::nullopt)) {
    return 0;
  }
  // Read while the window system and GL start: the system's font configuration is read from
  // its files at every start. Without a thread to spare it is read when the window needs it.
  std::shared_future<shell::FontDefinitions> definitions =
      std::async(std::launch::async | std::launch::deferred,
                 [] { return window_font_definitions(shell::arial_paths()); });
  start_file_then_sign_in(started, file, std::make_shared<platform::SecretServiceStore>(),
                          cloud::server_base());

  shell::WindowOptions options;
  options.icon = window_icon();
  options.screen_scale = shell::forced_screen_scale(std::getenv(shell::SCREEN_SCALE_VARIABLE));
  options.font_atlas_cache = shell::default_atlas_cache_file();
  // The shared future can be copied with the lambda, and its `get` may be called again if the
  // atlas is prepared more than once. The first call waits for the loading to finish, or does it
  // on the spot if it was deferred.
  options.prepare_fonts = [definitions](ImFontAtlas& atlas, float screen_scale) {
    add_window_fonts(definitions.get(), atlas, screen_scale);
  };
  // Sharing the holder keeps the lambda copyable, although the state inside is moved out.
  auto holder = std::make_shared<std::optional<StartedApp>>(std::move(started));
  const base::Status ran =
      shell::run(options, [holder](shell::Shell& shell) -> std::unique_ptr<shell::FrameApp> {
        // The holder is emptied after its first use, so a second call gives no application instead
        // of one built from moved-from state.
        if (!*holder) return nullptr;
        StartedApp taken = std::move(**holder);
        holder->reset();
        return create_app(std::move(taken), shell);
      });
  // A thumbnail or a call to the server still under way ends before the process takes its
  // libraries down; one that hangs is not waited for long.
  base::wait_for_background_work(std::chrono::seconds(3));
  // Checked after the wait, so background work gets its time to end on failure as well.
  if (!ran) {
    std::fprintf(stderr, "Error: %s\n", ran.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace pdf::frame
