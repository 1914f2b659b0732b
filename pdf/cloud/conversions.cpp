#include "pdf/cloud/conversions.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace pdf::cloud {

std::optional<std::string_view> conversion_tool_for(std::string_view file_name) {
  static constexpr std::array<std::string_view, 15> office = {
      "doc", "docx", "odt",  "rtf", "txt", "xls",   "xlsx",   "ods",
      "csv", "ppt",  "pptx", "odp", "key", "pages", "numbers"};
  static constexpr std::array<std::string_view, 8> images = {"png",  "jpg", "jpeg", "tif",
                                                             "tiff", "bmp", "gif",  "webp"};
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string extension(file_name.substr(dot + 1));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto listed = [&](const auto& list) {
    return std::find(list.begin(), list.end(), extension) != list.end();
  };
  if (listed(office)) return "office-to-pdf";
  if (listed(images)) return "images-to-pdf";
  return std::nullopt;
}

}  // namespace pdf::cloud
