#pragma once

// The one folder that holds every per-user file of the program.

#include <filesystem>
#include <optional>

namespace pdf::shell {

// CORVEL_PDF_CONFIG when set (used as given), else the per-user application-data folder joined
// with "Corvel PDF"; none when neither is known. Looked up afresh at every call.
std::optional<std::filesystem::path> config_folder();

}  // namespace pdf::shell
