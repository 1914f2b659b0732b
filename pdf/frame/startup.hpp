#pragma once

// The start-up of one window's process: what must exist before the first frame, whether this
// process is needed at all (another window may already show the file), the application object
// with its fonts, look and hand-off listener, and the run loop.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "base/channel.hpp"
#include "pdf/cloud/session.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/ui_fonts.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/opening.hpp"
#include "platform/credentials.hpp"

namespace pdf::frame {

// The file to open from the process's arguments: the program's name is skipped, then every
// argument beginning with "-"; the first other one with an openable extension (any letter
// case) is the file. Later arguments are ignored.
std::optional<std::filesystem::path> file_from_arguments(std::span<const std::string> arguments);

// Starts the background renewal of the stored sign-in and returns where its answer arrives;
// none when nothing (or an empty token) is stored or the store cannot be read.
std::optional<base::Receiver<cloud::SessionOutcome>> start_startup_refresh(
    std::shared_ptr<platform::CredentialStore> store, const std::string& server,
    const net::ClientSettings& settings);

// The window icon built into the program, as RGBA pixels; empty when it does not decode.
shell::RgbaImage window_icon();
shell::RgbaImage decode_png(std::span<const std::uint8_t> bytes);

// The window's interface fonts, their faces by size and the screen fonts, added to the atlas
// at `screen_scale` pixels per unit; the bold face becomes the strong font.
shell::UiFonts add_window_fonts(const shell::FontDefinitions& definitions, ImFontAtlas& atlas,
                                float screen_scale);

// Everything the window's frames work on.
struct StartedApp {
  state::App app;
  state::WindowState window;
  std::optional<base::Receiver<cloud::SessionOutcome>> startup_refresh;
  std::shared_ptr<platform::CredentialStore> credentials;
};

// Starts reading `file` (when given), then reads the stored sign-in from `store` and starts its
// renewal against `server`: the keyring may take up to its timeout to answer, and the file's
// first page does not wait for it.
void start_file_then_sign_in(StartedApp& started, const std::optional<std::filesystem::path>& file,
                             std::shared_ptr<platform::CredentialStore> store,
                             const std::string& server);

// The window's interface fonts: the built-in faces, the first of `arial_candidates` that can be
// read, and the installed faces for the scripts those lack. Needs no window; any thread.
shell::FontDefinitions window_font_definitions(
    std::span<const std::filesystem::path> arial_candidates = shell::arial_paths());

// The window's application: its look is set and, with a registry folder, the hand-off listener
// bound. Never fails; a listener that cannot be bound leaves the window unregistered. Its fonts
// are `add_window_fonts`, given to the window apart from it.
std::unique_ptr<shell::FrameApp> create_app(StartedApp started, shell::Shell& shell);

// The whole start-up; returns the process's exit status.
int run_startup(int argc, char** argv);

}  // namespace pdf::frame
