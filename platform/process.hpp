#pragma once

// Child processes started from an argument vector, never through a shell.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/result.hpp"

namespace platform {

// A started child. Its exit is collected by `wait`, normally on a waiter thread.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  virtual int pid() const = 0;
  // Blocks until the child ends: its exit code, 128 + the signal number when a signal ended
  // it, or -1 when the end could not be learned.
  virtual int wait() = 0;
};

// A child that ran to its end with what it wrote to standard output.
struct CapturedRun {
  int exit_code = 0;
  std::string output;
  bool operator==(const CapturedRun&) const = default;
};

class ProcessSpawner {
 public:
  virtual ~ProcessSpawner() = default;
  // Starts argv[0] (looked up on PATH unless it holds a "/") with the arguments; the child
  // shares our standard input, output and error.
  virtual base::Result<std::unique_ptr<ChildProcess>> spawn(
      const std::vector<std::string>& argv) = 0;
  // Runs the program to its end and returns its standard output. Standard input is empty.
  // A child still running after `timeout` is killed and the run fails.
  virtual base::Result<CapturedRun> run_and_capture(
      const std::vector<std::string>& argv,
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
};

class PosixSpawner final : public ProcessSpawner {
 public:
  base::Result<std::unique_ptr<ChildProcess>> spawn(const std::vector<std::string>& argv) override;
  base::Result<CapturedRun> run_and_capture(
      const std::vector<std::string>& argv,
      std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;
};

// A thread that waits for `child` to end and then calls `on_exit` (when given) with its exit
// code, so that a finished child never lingers as a zombie.
std::thread start_waiter(std::unique_ptr<ChildProcess> child,
                         std::function<void(int exit_code)> on_exit = {});

// The calling thread yields to the others of this process whenever they want the processor:
// for work whose answer the window can do without for a while.
void yield_to_other_threads();

}  // namespace platform
