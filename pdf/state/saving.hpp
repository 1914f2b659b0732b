#pragma once

// Saving the open document: back to its workspace entry, over its own file, or as a copy.

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pdf::state {

struct App;

enum class SaveOutcome { saved, uploading, saving, not_saved };

// Saves the open document; `save_as` asks for a file first ("Save a copy"). A local file is
// written by a worker from the document as it stands now, the status line saying "Saving…"
// meanwhile: `saving` once it started, and also while an earlier save is still running.
// `uploading` once the bytes went to the upload worker, `not_saved` otherwise, the reason then
// being in the notice.
SaveOutcome save_document(App& app, bool save_as);

// How a local save ended: `saved` once the file is written, `not_saved` with the reason in the
// notice; and whether the window was asked to close while it ran.
struct SaveEnd {
  SaveOutcome outcome = SaveOutcome::not_saved;
  bool close_window = false;
};

// Takes the answer of the local save under way, when it came (with `wait`, once it comes, and
// then the file read back too). The save ends as soon as the file is in place: the document
// counts as saved then, while the written file is read back on the save's worker. The document
// is untouched by a failure; changes made while the file was written stay.
std::optional<SaveEnd> take_save_answer(App& app, bool wait = false);

// Puts the file a save wrote, read back, in the open document's place, when it came (with
// `wait`, once it comes) and nothing changed since the save began; a file that could not be
// read back is told in the notice. The save itself was told when it ended. True when the
// reading is over.
bool take_save_read_back(App& app, bool wait = false);

// Asks the local save under way to stop: the file stays as it was, unless it was already in
// its place, and the document keeps its changes either way. A close that waited for the save
// is called off. The answer still comes through `take_save_answer`.
void cancel_save(App& app);

// A local save is under way and has not been asked to stop.
bool save_can_be_cancelled(const App& app);

// The sentence for a target that another window of this program shows.
std::string open_elsewhere_sentence(const std::filesystem::path& target);

// The sentence for a write to `target` that failed with `error`. A file the user may not write
// is named as read-only; when it is the document's own file, Save a copy is offered, else
// another name.
std::string not_saved_sentence(const std::filesystem::path& target, std::error_code error,
                               bool own_file);

}  // namespace pdf::state
