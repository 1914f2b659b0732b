/*
 * Opening a file runs through a chain of tests that ends at the first match: this window's own
 * document, another window that takes the file, this window while idle, then a new process. New
 * windows are started through the callback in WindowState, and a start that fails comes back as a
 * Status that becomes a notice. The question about unsaved changes stands apart from that chain:
 * it folds the button pressed and the outcome of the save into one choice for the caller.
 */
#include "pdf/state/opening.hpp"

#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "pdf/shell/hand_off.hpp"
#include "pdf/state/open.hpp"
#include "pdf/state/undo.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace fs = std::filesystem;

namespace pdf::state {
namespace {

// The form handed to a child: absolute, or at least not starting with "-".
std::string argument_for(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (!ec) return absolute.native();
  // Reached only when the absolute form could not be had: "-a.pdf" becomes "./-a.pdf", which names
  // the same file but cannot pass for an option.
  if (!path.native().empty() && path.native().front() == '-') return "./" + path.native();
  return path.native();
}

}  // namespace

void open_path(state::App& app, WindowState& window, fs::path path) {
  if (app.document && app.document->path) {
    if (shell::paths_equal(shell::canonical_or_same(*app.document->path),
                           shell::canonical_or_same(path))) {
      window.links.raise_window = true;
      return;
    }
  }
  // Tried before the test for an idle window, so that a file shown elsewhere is not opened here a
  // second time.
  if (window.links.windows_dir) {
    if (shell::hand_off_to_open_window(*window.links.windows_dir, path,
                                       shell::own_socket(window.links)))
      return;
  }
  // A conversion under way counts as occupied, since its result is meant for this window.
  if (!app.document && !window.conversion_under_way) {
    state::open_file(app, path);
    return;
  }
  if (!window.open_new_window_process) return;
  base::Status started = window.open_new_window_process(path);
  if (!started) {
    app.frame.notice =
        platform::file_name_of(path) + " could not be opened in a new window. " + started.error();
  }
}

void open_in_new_window(state::App& app, WindowState& window) {
  if (!window.open_new_window_process) return;
  base::Status started = window.open_new_window_process(std::nullopt);
  if (!started) app.frame.notice = "A new window could not be opened. " + started.error();
}

base::Status open_new_window_process(platform::ProcessSpawner& spawner,
                                     const std::optional<fs::path>& path) {
  const std::optional<fs::path> program = platform::program_path();
  if (!program) return base::fail("The program's own file could not be found.");
  std::vector<std::string> argv{program->native()};
  if (path) argv.push_back(argument_for(*path));
  TRY_ASSIGN(auto child, spawner.spawn(argv));
  child_window_waiter(std::move(child));
  return {};
}

void child_window_waiter(std::unique_ptr<platform::ChildProcess> child) {
  try {
    // Detached, so nothing here waits for the child to end. A thread that cannot start is no error
    // for the caller, because the child is already running by then.
    platform::start_waiter(std::move(child)).detach();
  } catch (const std::system_error&) {
  }
}

UnsavedChoice confirm_unsaved_changes(state::App& app, platform::Dialogs& dialogs,
                                      const SaveDocument& save) {
  if (!app.document || !state::is_modified(*app.document)) return UnsavedChoice::go_ahead;
  platform::MessageRequest question;
  question.level = platform::MessageLevel::info;
  question.title = "Corvel PDF";
  question.text = "Save the changes to " + app.document->name + "?";
  question.buttons = {"Save", "Don't save", "Cancel"};
  const std::optional<std::size_t> pressed = dialogs.message(question);
  if (!pressed) return UnsavedChoice::unanswered;
  if (pressed == 1) return UnsavedChoice::go_ahead;
  // The buttons count from 0 in the order listed, so 2 (Cancel) ends here and only 0 (Save) goes
  // on.
  if (pressed != 0) return UnsavedChoice::stay;
  // An empty save callback counts as not saved, which keeps the window open with its changes.
  switch (save ? save(app) : SaveOutcome::not_saved) {
    case SaveOutcome::saved:
      return UnsavedChoice::go_ahead;
    case SaveOutcome::uploading:
    case SaveOutcome::saving:
      return UnsavedChoice::saving;
    case SaveOutcome::not_saved:
      break;
  }
  return UnsavedChoice::stay;
}

}  // namespace pdf::state
