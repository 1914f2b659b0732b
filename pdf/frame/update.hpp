#pragma once

// The window's frame update: everything one frame does, in a fixed order. It takes in page
// pictures and dropped files, publishes the shown file, takes in the workers' answers, runs the
// keyboard shortcuts, guards the window's close, keeps the title and lays out the panels.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/channel.hpp"
#include "pdf/shell/repainter.hpp"
#include "pdf/shell/run_loop.hpp"
#include "pdf/shell/sibling_apps.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/opening.hpp"
#include "platform/dialogs.hpp"
#include "platform/process.hpp"

namespace pdf::frame {

class PanelLayout;

inline constexpr std::string_view kRunningVersion = "0.1.33";

// Everything the self-update worker is handed; it runs until the process ends.
struct UpdateWorkerStart {
  base::Sender<std::string> report;
  std::filesystem::path install_location;
  shell::DesktopApp program;
  std::string running_version;
  shell::Repainter repainter;
};
using UpdateWorker = std::function<void(UpdateWorkerStart)>;

// What the frame borrows from the window around it. Hooks left empty do nothing.
struct FrameHooks {
  state::WindowState* window = nullptr;  // the opening rule's window state
  platform::Dialogs* dialogs = nullptr;
  // The ordinary save of the open document (not a copy).
  state::SaveDocument save;
  // Starts the installed program after "Restart now".
  platform::ProcessSpawner* spawner = nullptr;
  // The installed program's path when this process runs it; none otherwise.
  std::function<std::optional<std::filesystem::path>()> install_location;
  // The thread body of the update check; without one no check runs.
  UpdateWorker update_worker;
  // The default-application offer's panel, on top of everything.
  std::function<void(state::App&, PanelLayout&)> default_app_offer;
  // Whether files are being dragged over the window in this frame.
  std::function<bool()> files_hovering;
  // The window's own full-screen state as last reported; none when it reports nothing.
  std::function<std::optional<bool>()> window_full_screen;
  std::function<void()> enter_full_screen;
  std::function<void()> leave_full_screen;
};

// Where the installed program lives: the local application-data folder, "Programs",
// "Corvel PDF", "corvel-pdf"; the program path when it is exactly that one, otherwise none.
std::optional<std::filesystem::path> install_location(
    const std::optional<std::filesystem::path>& local_app_data,
    const std::optional<std::filesystem::path>& program);

// install_location for this process.
std::optional<std::filesystem::path> this_install_location();

// The unsaved-changes question through the window's message box; without one, a changed
// document is never let go.
state::UnsavedChoice ask_unsaved_changes(state::App& app, FrameHooks& hooks);

// One frame. Runs on the GUI thread inside the toolkit's frame.
void update(state::App& app, shell::Shell& shell, FrameHooks& hooks);

}  // namespace pdf::frame
