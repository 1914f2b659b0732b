// Two real windows of the program: the second hands its file to the first and ends at once.

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pdf/shell/bench_marks.hpp"
#include "pdf/shell/window_registry.hpp"
#include "pdf/tests/program_waits.hpp"
#include "pdfedit/testing/corpus.hpp"
#include "platform/loopback.hpp"
#include "platform/tests/helpers.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::tests::read_text;
using platform::tests::TempDir;
using platform::tests::write_text;

// The program with `arguments`, our environment and the configuration folder `config`.
pid_t start_program(const fs::path& config, const std::vector<std::string>& arguments) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    if (text.rfind("CORVEL_PDF_CONFIG=", 0) != 0) env.push_back(text);
  }
  env.push_back("CORVEL_PDF_CONFIG=" + config.native());
  std::vector<char*> envp;
  for (std::string& text : env) envp.push_back(text.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_text{CORVEL_PROGRAM};
  argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : argv_text) argv.push_back(text.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, CORVEL_PROGRAM, nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  return pid;
}

// The exit status once the child ended within `limit`; none when it still ran (it is killed).
std::optional<int> exit_status_within(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status);
}

// The registry file a live window wrote, once one appears; the entries `known` are passed over.
std::optional<fs::path> wait_for_registry_file(const fs::path& windows,
                                               std::chrono::milliseconds limit,
                                               const std::vector<fs::path>& known = {}) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(windows, ec)) {
      const auto registered = pdf::shell::parse_registry_entry(read_text(entry.path()));
      if (registered && registered->socket &&
          std::find(known.begin(), known.end(), entry.path()) == known.end())
        return entry.path();
    }
    std::this_thread::sleep_for(50ms);
  }
  return std::nullopt;
}

class StartupProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (scripts/test provides one)";
    const fs::path corpus = pdfedit::testing::corpus_file("annotations_annotated_pdf.pdf");
    pdf = dir / "lease.pdf";
    fs::copy_file(corpus, pdf);
    config = dir / "config";
    windows = config / "windows";
    fs::create_directory(dir / "runtime");
    ::chmod((dir / "runtime").c_str(), 0700);
    runtime.emplace("XDG_RUNTIME_DIR", (dir / "runtime").native());
  }

  TempDir dir;
  std::optional<platform::tests::ScopedEnv> runtime;
  fs::path pdf;
  fs::path config;
  fs::path windows;
};

TEST_F(StartupProgram, a_second_window_hands_the_same_file_to_the_first_and_ends) {
  const pid_t first = start_program(config, {pdf.native()});
  ASSERT_GT(first, 0);
  const std::optional<fs::path> entry = wait_for_registry_file(windows, 20s);
  ASSERT_TRUE(entry) << "the first window published nothing";
  const auto registered = pdf::shell::parse_registry_entry(read_text(*entry));
  ASSERT_TRUE(registered && registered->socket);
  const fs::path socket = *registered->socket;
  EXPECT_EQ(socket.parent_path(), dir / "runtime" / "Corvel PDF windows");
  EXPECT_EQ(entry->stem(), socket.stem());
  EXPECT_EQ(read_text(*entry), R"({"path":")" + fs::canonical(pdf).native() + R"(","socket":")" +
                                   socket.native() + R"(","secret":")" + registered->secret +
                                   "\"}");
  EXPECT_GE(registered->secret.size(), 32u);
  EXPECT_EQ(platform::tests::mode_of(*entry), 0600u);

  // The first window is shown, its first frames drawn, and it can be asked to close.
  EXPECT_FALSE(program_waits::shown_window(first, "Corvel PDF$").empty());
  EXPECT_TRUE(program_waits::catches(first, SIGTERM));
  const fs::path link = dir / "link.pdf";
  fs::create_symlink(pdf, link);
  const std::string relative = fs::relative(pdf, fs::current_path()).native();
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--new", relative}, std::vector<std::string>{link.native()}}) {
    SCOPED_TRACE(arguments.back());
    const pid_t second = start_program(config, arguments);
    ASSERT_GT(second, 0);
    // Ending at all proves the hand-off; how fast is a matter for a quiet machine and a release
    // build, not for a sanitized build sharing the cores with the rest of the suite.
    EXPECT_EQ(exit_status_within(second, 30s), 0);
  }
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first window is still open";

  kill(first, SIGTERM);
  EXPECT_EQ(exit_status_within(first, 30s), 0);
  EXPECT_FALSE(fs::exists(*entry)) << "a closed window withdraws its entry";
  EXPECT_FALSE(fs::exists(socket)) << "and its socket";
}

// A window killed outright leaves its entry and its socket: the next start on the file finds
// nobody there, opens a window of its own and takes the dead entry away.
TEST_F(StartupProgram, after_a_window_was_killed_the_file_opens_in_a_new_window) {
  const pid_t crashed = start_program(config, {pdf.native()});
  ASSERT_GT(crashed, 0);
  const std::optional<fs::path> left = wait_for_registry_file(windows, 20s);
  ASSERT_TRUE(left);
  kill(crashed, SIGKILL);
  waitpid(crashed, nullptr, 0);
  ASSERT_TRUE(fs::exists(*left));

  const pid_t next = start_program(config, {pdf.native()});
  ASSERT_GT(next, 0);
  const std::optional<fs::path> own = wait_for_registry_file(windows, 20s, {*left});
  EXPECT_EQ(waitpid(next, nullptr, WNOHANG), 0) << "it did not end: it shows the file";
  kill(next, SIGTERM);
  EXPECT_EQ(exit_status_within(next, 30s), 0);
  EXPECT_TRUE(own) << "the new window published the file";
  EXPECT_FALSE(fs::exists(*left));
}

TEST_F(StartupProgram, a_dead_entry_for_the_file_is_deleted_and_unreadable_ones_are_kept) {
  fs::create_directories(windows);
  const fs::path stale = windows / "stale.json";
  const fs::path dead = dir / "runtime" / "dead.sock";
  { auto ended = platform::LoopbackListener::open_local(dead); }
  write_text(stale, *pdf::shell::registry_json(fs::canonical(pdf), dead, "k"));
  const fs::path not_json = windows / "notes.json";
  write_text(not_json, "not json");
  // An earlier version's, on a port that anyone may have taken since.
  const fs::path on_a_port = windows / "53117.json";
  write_text(on_a_port,
             R"({"path":")" + fs::canonical(pdf).native() + R"(","port":53117,"secret":"k"})");

  const pid_t window = start_program(config, {pdf.native()});
  ASSERT_GT(window, 0);
  const std::optional<fs::path> own = wait_for_registry_file(windows, 20s, {stale});
  kill(window, SIGTERM);
  EXPECT_EQ(exit_status_within(window, 30s), 0);
  EXPECT_TRUE(own) << "the window opened the file itself";
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(on_a_port));
  EXPECT_TRUE(fs::exists(not_json));
}

// The window's GL comes from EGL where the system has it and from GLX where it has none; on
// either the program shows the file's first page (and then ends, as asked) rather than failing.
TEST_F(StartupProgram, the_first_page_shows_whether_or_not_the_system_has_egl) {
  const platform::tests::ScopedEnv end_at_first_page(pdf::shell::BENCH_MARKS_VARIABLE, "exit");
  for (const std::optional<std::string> egl_drivers :
       {std::optional<std::string>{}, std::optional<std::string>{"/nonexistent/egl.json"}}) {
    SCOPED_TRACE(egl_drivers.value_or("the system's EGL drivers"));
    const platform::tests::ScopedEnv drivers("__EGL_VENDOR_LIBRARY_FILENAMES", egl_drivers);
    const pid_t program = start_program(config, {pdf.native()});
    ASSERT_GT(program, 0);
    EXPECT_EQ(exit_status_within(program, 60s), 0);
  }
}

}  // namespace
