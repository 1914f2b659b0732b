/*
 * Picks the server tool for a file from its extension alone, without opening the file.
 */
#include "pdf/cloud/conversions.hpp"

#include <algorithm>
#include <string>

#include "pdf/cloud/pdf_tools.hpp"
#include "platform/files.hpp"

namespace pdf::cloud {

std::optional<std::string_view> conversion_tool_for(std::string_view file_name) {
  const std::string extension = file_extension_lower(file_name);
  if (extension.empty()) return std::nullopt;
  auto listed = [&](const auto& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  // Office kinds are tried first, so an extension in both lists would go to the office tool.
  if (listed(platform::OFFICE_KINDS)) return "office-to-pdf";
  if (listed(platform::PICTURE_KINDS)) return "images-to-pdf";
  return std::nullopt;
}

}  // namespace pdf::cloud
