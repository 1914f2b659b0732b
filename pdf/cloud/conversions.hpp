#pragma once

// Files the server turns into PDFs: office documents and pictures.

#include <filesystem>
#include <optional>
#include <string_view>

namespace pdf::cloud {

// "office-to-pdf" or "images-to-pdf" by the name's lower-cased extension; none otherwise.
std::optional<std::string_view> conversion_tool_for(std::string_view file_name);

}  // namespace pdf::cloud
