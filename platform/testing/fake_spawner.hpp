#pragma once

// A spawner for tests: records what would have been started and answers as told.

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace platform::testing {

class FakeSpawner final : public ProcessSpawner {
 public:
  base::Result<std::unique_ptr<ChildProcess>> spawn(const std::vector<std::string>& argv) override;
  base::Result<CapturedRun> run_and_capture(
      const std::vector<std::string>& argv,
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;

  // Every call fails with this sentence while it is set.
  void fail_with(std::optional<std::string> sentence);
  // The exit code that children started from now on report.
  void set_exit_code(int exit_code);
  // The answers of the next runs, in order; a run with no answer left reports exit code 0 and
  // no output.
  void queue_run_answer(CapturedRun answer);

  // The argument vectors of every spawn and every run, in the order they came.
  std::vector<std::vector<std::string>> spawned() const;
  std::vector<std::vector<std::string>> ran() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> failure_;
  int exit_code_ = 0;
  int next_pid_ = 1000;
  std::deque<CapturedRun> answers_;
  std::vector<std::vector<std::string>> spawned_;
  std::vector<std::vector<std::string>> ran_;
};

}  // namespace platform::testing
