#pragma once

// Native file dialogs and message boxes. Each call blocks until the user answers.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace platform {

// A file-type choice of a file dialog: its name and its extensions without the dot, matched
// without regard to letter case.
struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;
  bool operator==(const FileFilter&) const = default;
};

// An empty title or no folder leaves the system's own choice.
struct OpenFileRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;
  std::vector<FileFilter> filters;
  bool operator==(const OpenFileRequest&) const = default;
};

struct SaveFileRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;
  std::string file_name;
  std::vector<FileFilter> filters;
  bool operator==(const SaveFileRequest&) const = default;
};

struct FolderRequest {
  std::string title;
  std::optional<std::filesystem::path> folder;
  bool operator==(const FolderRequest&) const = default;
};

enum class MessageLevel { info, warning, error };

// Two or three buttons, in the order shown. The first confirms; the last cancels, and closing
// the box counts as pressing it.
struct MessageRequest {
  MessageLevel level = MessageLevel::info;
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  bool operator==(const MessageRequest&) const = default;
};

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Nothing (or no paths) when the user cancelled or the dialog could not be shown.
  virtual std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) = 0;
  virtual std::vector<std::filesystem::path> open_files(const OpenFileRequest& request) = 0;
  virtual std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) = 0;
  virtual std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) = 0;
  // The index of the pressed button; nothing when the box could not be shown.
  virtual std::optional<std::size_t> message(const MessageRequest& request) = 0;
  // The sentence saying why the last file dialog could not be shown, given once; nothing when
  // each one since was shown (and answered or cancelled).
  virtual std::optional<std::string> take_failure() { return std::nullopt; }
};

// The sentence for file dialogs when zenity, which shows them, cannot be started.
inline constexpr std::string_view NO_FILE_DIALOG =
    "No file dialog can be shown because zenity is not installed. Install it with \"sudo apt "
    "install zenity\", then try again.";

// The dialogs of the desktop, shown by zenity.
class ZenityDialogs final : public Dialogs {
 public:
  explicit ZenityDialogs(ProcessSpawner& spawner) : spawner_(spawner) {}
  std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;
  std::vector<std::filesystem::path> open_files(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) override;
  std::optional<std::size_t> message(const MessageRequest& request) override;
  std::optional<std::string> take_failure() override { return std::exchange(failure_, {}); }

 private:
  std::optional<std::string> chosen(const std::vector<std::string>& args);

  ProcessSpawner& spawner_;
  std::optional<std::string> failure_;
};

}  // namespace platform
