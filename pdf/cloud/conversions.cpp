#include "pdf/cloud/conversions.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/text.hpp"
#include "platform/files.hpp"

namespace pdf::cloud {

std::optional<std::string_view> conversion_tool_for(std::string_view file_name) {
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string extension = base::ascii_lower(file_name.substr(dot + 1));
  auto listed = [&](const auto& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  if (listed(platform::OFFICE_KINDS)) return "office-to-pdf";
  if (listed(platform::PICTURE_KINDS)) return "images-to-pdf";
  return std::nullopt;
}

}  // namespace pdf::cloud
