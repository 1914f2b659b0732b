#include "platform/dialogs.hpp"

#include <cstdlib>

#include "base/text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

using Args = std::vector<std::string>;

// A file dialog asked without a title of its own carries the program's.
constexpr std::string_view kProgramTitle = "Corvel PDF";

// File names may hold newlines only in theory; the separator keeps several paths apart.
constexpr std::string_view SEPARATOR = "\n";

// A pattern that matches the extension in any letter case: "pdf" gives "*.[pP][dD][fF]".
std::string any_case_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    if (base::ascii_lower(c) != base::ascii_upper(c)) {
      pattern += '[';
      pattern += base::ascii_lower(c);
      pattern += base::ascii_upper(c);
      pattern += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == ' ' || c == '|') {
      pattern += '?';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

Args file_selection(const std::string& title, const std::optional<fs::path>& folder,
                    const std::string& file_name, const std::vector<FileFilter>& filters) {
  Args args{"zenity", "--file-selection"};
  // Without a title zenity shows its own name; without a folder it opens in an empty Recent.
  args.push_back("--title=" + (title.empty() ? std::string(kProgramTitle) : title));
  std::optional<fs::path> start_in = folder;
  if (!start_in && file_name.empty()) {
    if (const char* home = std::getenv("HOME"); home && *home) start_in = fs::path(home);
  }
  if (start_in || !file_name.empty()) {
    // A trailing slash makes zenity start in the folder rather than select it.
    std::string start = start_in ? (*start_in / "").string() : std::string();
    args.push_back("--filename=" + start + file_name);
  }
  for (const FileFilter& filter : filters) {
    std::string name = filter.name;
    for (char& c : name) {
      if (c == '|') c = '/';
    }
    std::string option = "--file-filter=" + name + " |";
    for (const std::string& extension : filter.extensions)
      option += " " + any_case_pattern(extension);
    args.push_back(option);
  }
  return args;
}

const char* icon_of(MessageLevel level) {
  switch (level) {
    case MessageLevel::warning:
      return "dialog-warning";
    case MessageLevel::error:
      return "dialog-error";
    case MessageLevel::info:
      break;
  }
  return "dialog-information";
}

}  // namespace

// What zenity printed for a chosen entry; nothing when the user cancelled or the dialog could
// not be shown, which is then kept for `take_failure`.
std::optional<std::string> ZenityDialogs::chosen(const Args& args) {
  auto run = spawner_.run_and_capture(args);
  if (!run) {
    failure_ = std::string(NO_FILE_DIALOG);
    return std::nullopt;
  }
  if (run->exit_code == 1) return std::nullopt;  // cancelled, or the dialog was closed
  if (run->exit_code != 0) {
    failure_ = "The file dialog could not be shown: zenity stopped with code " +
               std::to_string(run->exit_code) + ".";
    return std::nullopt;
  }
  std::string out = std::move(run->output);
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<fs::path> ZenityDialogs::open_file(const OpenFileRequest& request) {
  auto path = chosen(file_selection(request.title, request.folder, "", request.filters));
  if (!path) return std::nullopt;
  return fs::path(*path);
}

std::vector<fs::path> ZenityDialogs::open_files(const OpenFileRequest& request) {
  Args args = file_selection(request.title, request.folder, "", request.filters);
  args.push_back("--multiple");
  args.push_back("--separator=" + std::string(SEPARATOR));
  std::vector<fs::path> paths;
  auto out = chosen(args);
  if (!out) return paths;
  std::string_view rest = *out;
  while (!rest.empty()) {
    std::size_t end = rest.find(SEPARATOR);
    if (end != 0) paths.emplace_back(rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + SEPARATOR.size());
  }
  return paths;
}

std::optional<fs::path> ZenityDialogs::save_file(const SaveFileRequest& request) {
  Args args = file_selection(request.title, request.folder, request.file_name, request.filters);
  args.push_back("--save");
  args.push_back("--confirm-overwrite");
  auto path = chosen(args);
  if (!path) return std::nullopt;
  return fs::path(*path);
}

std::optional<fs::path> ZenityDialogs::choose_folder(const FolderRequest& request) {
  Args args = file_selection(request.title, request.folder, "", {});
  args.push_back("--directory");
  auto path = chosen(args);
  if (!path) return std::nullopt;
  return fs::path(*path);
}

std::optional<std::size_t> ZenityDialogs::message(const MessageRequest& request) {
  const auto& buttons = request.buttons;
  if (buttons.size() < 2 || buttons.size() > 3) return std::nullopt;
  Args args{"zenity",
            "--question",
            "--no-markup",
            std::string("--icon-name=") + icon_of(request.level),
            "--text=" + request.text,
            "--ok-label=" + buttons.front(),
            "--cancel-label=" + buttons.back()};
  if (!request.title.empty()) args.insert(args.begin() + 2, "--title=" + request.title);
  if (buttons.size() == 3) args.push_back("--extra-button=" + buttons[1]);
  auto run = spawner_.run_and_capture(args);
  if (!run) return std::nullopt;
  if (run->exit_code == 0) return 0;
  if (run->exit_code != 1) return std::nullopt;
  // The extra button ends with the cancel code and prints its own label.
  std::string out = run->output;
  if (!out.empty() && out.back() == '\n') out.pop_back();
  if (buttons.size() == 3 && out == buttons[1]) return 1;
  return buttons.size() - 1;
}

}  // namespace platform
