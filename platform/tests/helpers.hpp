#pragma once

// Folders, files and environment variables for one test each.

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/testing/temp_dir.hpp"
#include "platform/files.hpp"

namespace platform::tests {

// A fresh folder, removed with everything in it afterwards.
using TempDir = base::testing::TempDir;

// A file's whole content for a test to look at; empty when it cannot be read.
inline base::Bytes read_bytes(const std::filesystem::path& path) {
  auto bytes = platform::read_file(path);
  return bytes ? std::move(bytes).value() : base::Bytes{};
}

inline std::string read_text(const std::filesystem::path& path) {
  return std::string(base::as_text(read_bytes(path)));
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits of the path itself, not of what a link names.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// A limit on the size of files this process writes, until the end of the scope: it makes a write
// fail even for root, who may write into read-only folders.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before_;
    small.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &small);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, old_handler_);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// Sets (or with nothing, unsets) an environment variable until the end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      ::setenv(name_, value->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

// How many threads this process runs now. A test forks only when it is 1: the child of a fork
// taken while another thread holds an allocator lock waits for it for ever.
inline int threads_running() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::atoi(line.c_str() + 8);
  return -1;
}

inline bool on_thread_as(uid_t uid, const std::function<bool()>& act);

// Runs `check` as an ordinary user, for whom file modes count, and returns what it returned.
// As root it first gives `theirs`, all it holds and the folders above it below the temporary
// folder to "nobody", then runs `check` on a thread of its own that is "nobody": under Linux a
// thread's credentials are its own, and the threads `check` starts take them on. The C library's
// calls would change every thread's at once, so the system calls are made directly. A child
// process would not do: a fork taken while another thread holds an allocator lock leaves the
// child waiting for it for ever.
inline bool as_ordinary_user(const std::filesystem::path& theirs,
                             const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  constexpr uid_t kNobody = 65534;
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const auto [inside, rest] = std::mismatch(temp.begin(), temp.end(), theirs.begin(), theirs.end());
  if (inside != temp.end() || rest == theirs.end()) return false;  // only what a test made
  for (auto p = theirs; p != p.parent_path() && p != temp; p = p.parent_path())
    if (::lchown(p.c_str(), kNobody, kNobody) != 0) return false;
  std::error_code ec;
  if (std::filesystem::is_directory(theirs, ec))
    for (const auto& entry : std::filesystem::recursive_directory_iterator(theirs, ec))
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return false;
  return on_thread_as(kNobody, check);
}

// The user id a test plays another user of this computer with.
inline constexpr uid_t kOtherUser = 65534;

// Runs `act` on a thread of its own as the user `uid` (see `as_ordinary_user`), and returns
// what it returned; false when the thread could not take that user's credentials.
inline bool on_thread_as(uid_t uid, const std::function<bool()>& act) {
  bool held = false;
  std::exception_ptr thrown;
  std::thread([&] {
    try {
      held = ::syscall(SYS_setgroups, 0, nullptr) == 0 &&
             ::syscall(SYS_setresgid, uid, uid, uid) == 0 &&
             ::syscall(SYS_setresuid, uid, uid, uid) == 0 && act();
    } catch (...) {
      thrown = std::current_exception();
    }
  }).join();
  if (thrown) std::rethrow_exception(thrown);
  return held;
}

}  // namespace platform::tests
