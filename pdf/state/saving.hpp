#pragma once

// Saving the open document: back to its workspace entry, over its own file, or as a copy.

#include <filesystem>
#include <string>
#include <system_error>

namespace pdf::state {

struct App;

enum class SaveOutcome { saved, uploading, not_saved };

// Saves the open document; `save_as` asks for a file first ("Save a copy"). `saved` once the
// file is written (also when it could not be read back), `uploading` once the bytes went to the
// upload worker, `not_saved` otherwise, the reason then being in the notice.
SaveOutcome save_document(App& app, bool save_as);

// The sentence for a target that another window of this program shows.
std::string open_elsewhere_sentence(const std::filesystem::path& target);

// The sentence for a write to `target` that failed with `error`. A file the user may not write
// is named as read-only; when it is the document's own file, Save a copy is offered, else
// another name.
std::string not_saved_sentence(const std::filesystem::path& target, std::error_code error,
                               bool own_file);

}  // namespace pdf::state
