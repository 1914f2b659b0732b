#pragma once

// Saving the open document: back to its workspace entry, over its own file, or as a copy.

#include <filesystem>
#include <string>

namespace pdf::state {

struct App;

enum class SaveOutcome { saved, uploading, not_saved };

// Saves the open document; `save_as` asks for a file first ("Save a copy"). `saved` once the
// file is written (also when it could not be read back), `uploading` once the bytes went to the
// upload worker, `not_saved` otherwise, the reason then being in the notice.
SaveOutcome save_document(App& app, bool save_as);

// The sentence for a target that another window of this program shows.
std::string open_elsewhere_sentence(const std::filesystem::path& target);

}  // namespace pdf::state
