/*
 * Starts programs with posix_spawn and collects how they ended. Both ways of starting go through
 * one helper, which takes the argument vector and a setup object holding the child's signal state
 * and file actions. A plain spawn hands back an object that owns the duty to wait, which can be
 * given to a thread of its own. A captured run instead reads the child's output through a pipe
 * until it ends, the deadline passes or the output grows too large, and then collects the child
 * itself.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

constexpr std::size_t MAX_CAPTURED = 4 << 20;

// A signal that interrupts the wait only restarts it. A child ended by SIGKILL, signal 9, gives
// 137.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  int pid() const override { return pid_; }
  int wait() override {
    // The system gives up a child's status only once, and its pid may then be used for another
    // process, so the first answer is kept for later calls.
    if (!exit_code_) exit_code_ = wait_for(pid_);
    return *exit_code_;
  }

 private:
  pid_t pid_;
  std::optional<int> exit_code_;
};

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // The child starts with no blocked signals and with SIGPIPE at its default, whatever we
    // have set for ourselves.
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &pipe);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

base::Result<pid_t> start(const std::vector<std::string>& argv, SpawnSetup& setup) {
  if (argv.empty() || argv[0].empty()) return base::fail("No program was named to start.");
  // These pointers lead into the strings of `argv`, which must outlive the call. The list has to
  // end with a null pointer.
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // The spawn functions return the error number itself rather than setting errno.
  int error =
      argv[0].find('/') == std::string::npos
          ? ::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ)
          : ::posix_spawn(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  if (error != 0) {
    return base::fail("Could not start " + argv[0] + ": " + std::strerror(error) + ".");
  }
  return pid;
}

}  // namespace

base::Result<std::unique_ptr<ChildProcess>> PosixSpawner::spawn(
    const std::vector<std::string>& argv) {
  SpawnSetup setup;
  TRY_ASSIGN(pid_t pid, start(argv, setup));
  return std::unique_ptr<ChildProcess>(std::make_unique<PosixChild>(pid));
}

base::Result<CapturedRun> PosixSpawner::run_and_capture(
    const std::vector<std::string>& argv, std::optional<std::chrono::milliseconds> timeout) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of started programs; the copy made on descriptor 1 does
  // not inherit the flag, so the child keeps just that one.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return base::fail("Could not make a pipe.");
  SpawnSetup setup;
  ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_adddup2(&setup.actions, pipe_fds[1], 1);
  // Our write end is closed straight after the start, whether or not it succeeded: while it stayed
  // open, the read below would never see the end of the output.
  auto started = start(argv, setup);
  ::close(pipe_fds[1]);
  if (!started) {
    ::close(pipe_fds[0]);
    return started.failure();
  }
  const pid_t pid = *started;

  using Clock = std::chrono::steady_clock;
  const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  std::string output;
  bool timed_out = false, too_long = false;
  char buffer[8192];
  while (true) {
    int wait_ms = -1;
    if (deadline) {
      // The cast drops fractions, so 0.6 ms left counts as 0 and ends the run as timed out.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      if (left.count() <= 0) {
        timed_out = true;
        break;
      }
      wait_ms = static_cast<int>(left.count());
    }
    pollfd readable{pipe_fds[0], POLLIN, 0};
    int ready = ::poll(&readable, 1, wait_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    // Nothing came within the wait; the next turn checks the deadline again.
    if (ready == 0) continue;
    ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Checked before appending, so exactly 4 MiB (4,194,304 bytes) still passes and one byte more
    // fails.
    if (output.size() + static_cast<std::size_t>(n) > MAX_CAPTURED) {
      too_long = true;
      break;
    }
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  // The child has not been collected yet, so the pid is still its own. The wait below then
  // collects it on the failing paths too.
  if (timed_out || too_long) ::kill(pid, SIGKILL);
  int exit_code = wait_for(pid);
  if (timed_out) return base::fail(argv[0] + " did not finish in time.");
  if (too_long) return base::fail(argv[0] + " wrote more than was expected.");
  return CapturedRun{exit_code, std::move(output)};
}

std::thread start_waiter(std::unique_ptr<ChildProcess> child,
                         std::function<void(int exit_code)> on_exit) {
  // The thread owns the child object until it ends. The caller must join or detach the returned
  // thread before destroying it.
  return std::thread([child = std::move(child), on_exit = std::move(on_exit)]() mutable {
    int exit_code = child->wait();
    if (on_exit) on_exit(exit_code);
  });
}

void yield_to_other_threads() {
  // On Linux a thread's nice value is its own: the rest of the process keeps its priority.
  // A refusal only leaves the thread as it was.
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

}  // namespace platform
