#pragma once

// What the File group's buttons do besides saving: opening, e-mailing a copy, and the
// temporary folders the copies handed to other programs live in.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pdf/shell/sibling_apps.hpp"
#include "platform/dialogs.hpp"

namespace pdf::state {

struct App;

// Where a sibling program is installed; none when it is not on this computer.
using AppFinder = std::function<std::optional<std::filesystem::path>(const shell::DesktopApp&)>;

// The open dialog of every kind the program opens, PDFs alone as the second choice.
platform::OpenFileRequest open_files_request();

// The open dialog, then the opening rule for the chosen file.
void open_chosen_file(App& app);

// `name` as one file name: its last part after any separator; "Document.pdf" for a name that is
// empty, "." or "..", or holds control characters.
std::string one_file_name(std::string_view name);

// The Word document's name made from a PDF's: every trailing ".pdf" (exact case) replaced by
// ".docx".
std::string word_file_name(std::string_view name);

// Deletes the files (never folders) of `folder` last written more than a day ago.
void remove_stale_temp_files(const std::filesystem::path& folder);

// Writes the document as it stands into the private "Corvel PDF to send" folder and opens a new
// e-mail with it in the mail program.
void email_it(App& app);

// "Save to files": into a matter's files, for a signed-in user.
void save_to_files(App& app);

}  // namespace pdf::state
