/*
 * Stands in for real process starts. Both entry points take the lock, log the argument vector and
 * only then look at the set failure, so failed attempts are logged too. A started child is a small
 * object holding a pid and an exit code, with no process behind it. The getters return copies made
 * under the same lock, so a caller can go through them while other threads keep spawning.
 */
#include "platform/testing/fake_spawner.hpp"

namespace platform::testing {
namespace {

class FinishedChild final : public ChildProcess {
 public:
  FinishedChild(int pid, int exit_code) : pid_(pid), exit_code_(exit_code) {}
  int pid() const override { return pid_; }
  int wait() override { return exit_code_; }

 private:
  int pid_;
  int exit_code_;
};

}  // namespace

base::Result<std::unique_ptr<ChildProcess>> FakeSpawner::spawn(
    const std::vector<std::string>& argv) {
  std::lock_guard lock(mutex_);
  spawned_.push_back(argv);
  if (failure_) return base::fail(*failure_);
  // The exit code is copied into the child, so a later set_exit_code leaves children already
  // handed out unchanged. Pids run 1000, 1001 and so on; a failed spawn uses none up.
  return std::unique_ptr<ChildProcess>(std::make_unique<FinishedChild>(next_pid_++, exit_code_));
}

base::Result<CapturedRun> FakeSpawner::run_and_capture(const std::vector<std::string>& argv,
                                                       std::optional<std::chrono::milliseconds>) {
  std::lock_guard lock(mutex_);
  ran_.push_back(argv);
  // A failure returns before the queue is touched, so prepared answers stay for later runs.
  if (failure_) return base::fail(*failure_);
  if (answers_.empty()) return CapturedRun{};
  CapturedRun answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

void FakeSpawner::fail_with(std::optional<std::string> sentence) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(sentence);
}

void FakeSpawner::set_exit_code(int exit_code) {
  std::lock_guard lock(mutex_);
  exit_code_ = exit_code;
}

void FakeSpawner::queue_run_answer(CapturedRun answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<std::vector<std::string>> FakeSpawner::spawned() const {
  std::lock_guard lock(mutex_);
  return spawned_;
}

std::vector<std::vector<std::string>> FakeSpawner::ran() const {
  std::lock_guard lock(mutex_);
  return ran_;
}

}  // namespace platform::testing
