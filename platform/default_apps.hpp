#pragma once

// The desktop's default applications: opening files and web addresses with them, and asking
// or setting which one opens PDF files.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "platform/process.hpp"

namespace platform {

// Opens the file with its default application; returns once the opener has started.
base::Status open_with_default_app(ProcessSpawner& spawner, const std::filesystem::path& file);

// Opens an http or https address in the default browser; other kinds of address are refused.
base::Status open_web_address(ProcessSpawner& spawner, std::string_view address);

// The desktop id of the default PDF application ("corvel-pdf.desktop"); empty when none is set.
base::Result<std::string> query_default_pdf_app(ProcessSpawner& spawner);

// Makes the application with this desktop id the default for PDF files.
base::Status set_default_pdf_app(ProcessSpawner& spawner, std::string_view desktop_id);

}  // namespace platform
