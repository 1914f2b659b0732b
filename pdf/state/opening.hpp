#pragma once

// Where an opened file goes (this window, the window that already shows it, or a new window),
// starting further windows, and the question asked before unsaved changes would be lost.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/result.hpp"
#include "pdf/shell/window_registry.hpp"
#include "pdf/state/app.hpp"
#include "pdf/state/saving.hpp"
#include "platform/dialogs.hpp"
#include "platform/process.hpp"

namespace pdf::state {

// Starts a further window process, with the file when one is given.
using OpenWindowProcess = std::function<base::Status(const std::optional<std::filesystem::path>&)>;

// The window's state that the opening rule reads besides the document.
struct WindowState {
  shell::WindowLinks links;
  OpenWindowProcess open_new_window_process;
  // A file opened in this window is being made into a PDF on the server; kept by the frame
  // from its conversion job.
  bool conversion_under_way = false;
};

// The opening rule: brings this window to the front when it already shows the file, hands the
// file to the window that shows it, opens it here when nothing is open or converting, and
// otherwise starts a new window for it. Every outcome shows in the window.
void open_path(state::App& app, WindowState& window, std::filesystem::path path);

// A further, empty window.
void open_in_new_window(state::App& app, WindowState& window);

// Starts this program again with `path` (made absolute, so that a name beginning with "-" is
// never read as an option) as its only argument, and hands the child to a waiter.
base::Status open_new_window_process(platform::ProcessSpawner& spawner,
                                     const std::optional<std::filesystem::path>& path);

// Owns a started child until it ends, on a thread of its own, so it never lingers as a zombie.
// When no thread can be started the child runs on unowned.
void child_window_waiter(std::unique_ptr<platform::ChildProcess> child);

using SaveDocument = std::function<SaveOutcome(state::App&)>;

enum class UnsavedChoice {
  go_ahead,
  stay,
  // The save is still under way (an upload, or a local file being written): keep the window
  // until it answers; leaving now could lose the save.
  saving,
  // No question could be shown (there is no dialog program): nothing happened yet, and the
  // caller asks in the window itself rather than keep the user from closing for ever.
  unanswered,
};

// Asks "Save the changes to {}?" when the open document has unsaved changes.
UnsavedChoice confirm_unsaved_changes(state::App& app, platform::Dialogs& dialogs,
                                      const SaveDocument& save);

}  // namespace pdf::state
