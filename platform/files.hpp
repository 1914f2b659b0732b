#pragma once

// Small helpers on file paths and names shared by the whole program.

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace platform {

// The kinds of file the program opens, compared after ASCII lower-casing.
// clang-format off
inline constexpr std::array<std::string_view, 24> OPENABLE_KINDS = {
    "pdf", "doc", "docx", "odt", "rtf", "txt", "xls", "xlsx", "ods", "csv", "ppt", "pptx",
    "odp", "numbers", "pages", "key", "png", "jpg", "jpeg", "webp", "tif", "tiff", "bmp", "gif"};
// clang-format on
inline constexpr std::array<std::string_view, 1> PDF_KINDS = {"pdf"};

// Replaces `target` whole or leaves it as it was, and returns once the new contents are on the
// disk. A symbolic link is followed: the link stays and the file it names is replaced. That file
// keeps its permissions; a new one is readable by its owner only. Returns the operating system's
// error, empty on success.
std::error_code write_file_atomically(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes);
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view text);

// The last component as text (invalid sequences become U+FFFD); empty for ".." or a root.
std::string file_name_of(const std::filesystem::path& path);

bool has_extension_in(std::span<const std::string_view> kinds, std::string_view path);

std::string with_pdf_extension(std::string_view name);

}  // namespace platform
