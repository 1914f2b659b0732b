/*
 * Each dialog method records its kind and request, then takes one answer from the front of a
 * shared queue, so answers must be queued in the order the dialogs will be asked. Nothing checks
 * that an answer suits the dialog: a pressed button taken by a file dialog has no paths and reads
 * as cancelled.
 */
#include "platform/testing/scripted_dialogs.hpp"

namespace platform::testing {

namespace fs = std::filesystem;

DialogAnswer ScriptedDialogs::next() {
  if (answers_.empty()) {
    ++unanswered_;
    return DialogAnswer::cancelled();
  }
  DialogAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  // Kept until take_failure collects it; a later answer without a failure does not clear it.
  if (answer.failure) failure_ = answer.failure;
  return answer;
}

std::optional<fs::path> ScriptedDialogs::first_path() {
  DialogAnswer answer = next();
  if (answer.paths.empty()) return std::nullopt;
  // Further paths in the answer are dropped.
  return answer.paths.front();
}

std::optional<fs::path> ScriptedDialogs::open_file(const OpenFileRequest& request) {
  asked_.push_back({DialogKind::open_file, request});
  return first_path();
}

std::vector<fs::path> ScriptedDialogs::open_files(const OpenFileRequest& request) {
  asked_.push_back({DialogKind::open_files, request});
  return next().paths;
}

std::optional<fs::path> ScriptedDialogs::save_file(const SaveFileRequest& request) {
  asked_.push_back({DialogKind::save_file, request});
  return first_path();
}

std::optional<fs::path> ScriptedDialogs::choose_folder(const FolderRequest& request) {
  asked_.push_back({DialogKind::choose_folder, request});
  return first_path();
}

std::optional<std::size_t> ScriptedDialogs::message(const MessageRequest& request) {
  asked_.push_back({DialogKind::message, request});
  return next().button;
}

}  // namespace platform::testing
