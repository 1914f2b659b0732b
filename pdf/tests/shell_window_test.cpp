// Starts the real program on the test display and looks at its window from outside.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "pdf/tests/program_waits.hpp"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  int stderr_fd = -1;
};

// The program with our environment, less `drop`, and a private configuration folder.
Child start_program(const std::vector<std::string>& drop = {}) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool dropped = text.rfind("CORVEL_PDF_CONFIG=", 0) == 0;
    for (const std::string& name : drop) dropped = dropped || text.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(text);
  }
  static const base::testing::TempDir config("shell-window-test");
  env.push_back("CORVEL_PDF_CONFIG=" + config.path().string());
  std::vector<char*> envp;
  for (std::string& text : env) envp.push_back(text.data());
  envp.push_back(nullptr);

  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  std::string program = CORVEL_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  Child child;
  if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
    child.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  child.stderr_fd = pipe_fds[0];
  return child;
}

// The child's standard error up to its end, and its exit status (none when it did not end in
// time or died of a signal). A child still running at the deadline is killed.
std::pair<std::string, std::optional<int>> finish(Child child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  char buffer[4096];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    pollfd fd{child.stderr_fd, POLLIN, 0};
    if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t got = read(child.stderr_fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(child.stderr_fd);
  int status = 0;
  while (waitpid(child.pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child.pid, SIGKILL);
      waitpid(child.pid, &status, 0);
      return {text, std::nullopt};
    }
    std::this_thread::sleep_for(20ms);
  }
  if (!WIFEXITED(status)) return {text, std::nullopt};
  return {text, WEXITSTATUS(status)};
}

std::string output_of(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return text;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  pclose(pipe);
  return text;
}

int field_of(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + label.size());
}

}  // namespace

TEST(ShellWindow, opens_a_1200_by_900_window_and_ends_with_status_0_on_sigterm) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
  Child child = start_program();
  ASSERT_GT(child.pid, 0);

  const std::string window = program_waits::shown_window(child.pid);
  if (!window.empty()) {
    const std::string info = output_of("xwininfo -id " + window);
    EXPECT_EQ(field_of(info, "Width: "), 1200) << info;
    EXPECT_EQ(field_of(info, "Height: "), 900) << info;
  }
  // A signal that arrives while the process is still starting ends it the default way, which
  // is not what this test is about.
  EXPECT_TRUE(program_waits::catches(child.pid, SIGTERM));
  kill(child.pid, SIGTERM);
  const auto [errors, status] = finish(child, 10s);
  EXPECT_FALSE(window.empty()) << "no window titled \"Corvel PDF\"; stderr: " << errors;
  EXPECT_EQ(status, 0) << errors;
}

TEST(ShellWindow, without_a_display_reports_the_error_and_ends_with_status_1) {
  Child child = start_program({"DISPLAY", "WAYLAND_DISPLAY"});
  ASSERT_GT(child.pid, 0);
  // Generous: a sanitized build loading its libraries on a busy machine takes seconds to start.
  const auto [errors, status] = finish(child, 20s);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(errors.rfind("Error: ", 0), 0u) << errors;
}
