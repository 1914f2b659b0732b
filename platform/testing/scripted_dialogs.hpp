#pragma once

// Dialogs for tests: answers come from a queue and every question asked is kept.

#include <deque>
#include <variant>

#include "platform/dialogs.hpp"

namespace platform::testing {

// One prepared answer: the chosen paths (none for a cancelled dialog) or the pressed button.
struct DialogAnswer {
  std::vector<std::filesystem::path> paths;
  std::optional<std::size_t> button;
  std::optional<std::string> failure = {};  // the dialog could not be shown, for this reason
  bool operator==(const DialogAnswer&) const = default;

  static DialogAnswer cancelled() { return {}; }
  static DialogAnswer path(std::filesystem::path p) { return {{std::move(p)}, std::nullopt}; }
  static DialogAnswer pressed(std::size_t index) { return {{}, index}; }
  static DialogAnswer unavailable(std::string why) { return {{}, std::nullopt, std::move(why)}; }
};

enum class DialogKind { open_file, open_files, save_file, choose_folder, message };

struct AskedDialog {
  DialogKind kind;
  std::variant<OpenFileRequest, SaveFileRequest, FolderRequest, MessageRequest> request;
  bool operator==(const AskedDialog&) const = default;
};

class ScriptedDialogs final : public Dialogs {
 public:
  void queue(DialogAnswer answer) { answers_.push_back(std::move(answer)); }
  const std::vector<AskedDialog>& asked() const { return asked_; }
  // Questions that found no prepared answer; they were answered as cancelled.
  std::size_t unanswered() const { return unanswered_; }

  std::optional<std::filesystem::path> open_file(const OpenFileRequest& request) override;
  std::vector<std::filesystem::path> open_files(const OpenFileRequest& request) override;
  std::optional<std::filesystem::path> save_file(const SaveFileRequest& request) override;
  std::optional<std::filesystem::path> choose_folder(const FolderRequest& request) override;
  std::optional<std::size_t> message(const MessageRequest& request) override;
  std::optional<std::string> take_failure() override { return std::exchange(failure_, {}); }

 private:
  DialogAnswer next();
  std::optional<std::filesystem::path> first_path();

  std::deque<DialogAnswer> answers_;
  std::vector<AskedDialog> asked_;
  std::size_t unanswered_ = 0;
  std::optional<std::string> failure_;
};

}  // namespace platform::testing
