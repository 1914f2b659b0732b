#pragma once

// Files the server turns into PDFs: office documents and pictures.

#include <filesystem>
#include <optional>
#include <string_view>

namespace pdf::state {
struct App;
}

namespace pdf::cloud {

// "office-to-pdf" or "images-to-pdf" by the name's lower-cased extension; none otherwise.
std::optional<std::string_view> conversion_tool_for(std::string_view file_name);

// Starts the server conversion of the file; its result arrives in the frame update.
void open_by_conversion(state::App& app, const std::filesystem::path& path);

}  // namespace pdf::cloud
