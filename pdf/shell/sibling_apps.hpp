#pragma once

// The maker's other desktop programs: where one is installed and how to open a file in it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pdf::shell {

struct DesktopApp {
  std::string_view key;    // in the release feed
  std::string_view title;  // also the name of its installation folder
  std::string_view program;
  std::string_view blurb;
  bool installer = false;  // its Windows build is an installer, not the program itself
  bool operator==(const DesktopApp&) const = default;
};

inline constexpr DesktopApp WORD_APP{"word", "Corvel Word", "corvel-word",
                                     "Write and edit Word documents.", false};
inline constexpr DesktopApp PDF_APP{"pdf", "Corvel PDF", "corvel-pdf",
                                    "Fill in, sign, mark up and rearrange PDFs.", false};
inline constexpr DesktopApp MAIL_APP{"mail", "Corvel Mail", "corvel-mailweb",
                                     "Your Gmail and Outlook, with your matters.", true};
inline constexpr std::array<DesktopApp, 3> DESKTOP_APPS{WORD_APP, PDF_APP, MAIL_APP};

// The installed program of `app`, looked for beside this program, in a neighbouring folder
// named after it, and under the per-user programs folder; nothing when it is not found.
std::optional<std::filesystem::path> sibling_app_locations(const DesktopApp& app);

// The same search from a given program path and per-user data folder (none when unknown). A
// data folder that is empty or relative is not searched: it would be resolved from the current
// folder, where anyone could have planted a program.
std::optional<std::filesystem::path> sibling_app_locations_from(
    const DesktopApp& app, const std::optional<std::filesystem::path>& own_program,
    const std::optional<std::filesystem::path>& local_data);

// The argument vector that opens `file` in the program at `app_path`; an application bundle
// (a name ending in ".app") goes through "open -a".
std::vector<std::string> open_with_app_command(const std::filesystem::path& app_path,
                                               const std::filesystem::path& file);

}  // namespace pdf::shell
