// A test that hangs is stopped after a bound, with every thread's stack of the test program and
// of the programs it started on standard error, and those programs are ended with it. Without
// this a deadlock that shows once in many runs holds the whole run until its outer limit and
// leaves no trace of where it stood; and a child left behind keeps the runner's pipe open, so
// the runner waits for it even after the test program itself was killed.
//
// The watch is an alarm, not a thread: a thread of ours could hold the allocator's lock at the
// moment a test forks, and the child would then wait for it for ever. What the alarm does runs in
// a signal handler, so it only makes system calls and starts gdb with what was made beforehand.
//
// CORVEL_TEST_HANG_SECONDS sets the bound (300 unless set; 0 turns the watch off).

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

unsigned hang_seconds() {
  const char* set = std::getenv("CORVEL_TEST_HANG_SECONDS");
  if (set == nullptr || *set == '\0') return 300;
  const long seconds = std::strtol(set, nullptr, 10);
  return seconds > 0 ? static_cast<unsigned>(seconds) : 0;
}

// Filled before any alarm, read in the handler.
unsigned g_seconds = 0;
char g_message[512];

void say(const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(2, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

void decimal(long value, char* out) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < 23);
  while (n > 0) *out++ = digits[--n];
  *out = '\0';
}

long parse_decimal(const char*& at, const char* end) {
  long value = 0;
  while (at < end && *at >= '0' && *at <= '9') value = value * 10 + (*at++ - '0');
  return value;
}

// Appends the children of every thread of `pid` to `found`.
void add_children(pid_t pid, pid_t* found, int& count, int capacity) {
  char path[64] = "/proc/";
  decimal(pid, path + std::strlen(path));
  std::strcat(path, "/task");
  const int dir = ::open(path, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return;
  alignas(8) char entries[4096];
  long got = 0;
  while ((got = ::syscall(SYS_getdents64, dir, entries, sizeof entries)) > 0) {
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
      char children[128];
      std::strcpy(children, path);
      std::strcat(children, "/");
      std::strcat(children, entry->d_name);
      std::strcat(children, "/children");
      const int file = ::open(children, O_RDONLY);
      if (file < 0) continue;
      char text[1024];
      const ssize_t n = ::read(file, text, sizeof text);
      ::close(file);
      for (const char* c = text; n > 0 && c < text + n;) {
        if (*c < '0' || *c > '9') {
          ++c;
          continue;
        }
        const long child = parse_decimal(c, text + n);
        if (count < capacity) found[count++] = static_cast<pid_t>(child);
      }
    }
  }
  ::close(dir);
}

void print_stacks(pid_t pid) {
  char target[24];
  decimal(pid, target);
  say("\n==== threads of process ");
  say(target);
  say(" ====\n");
  const pid_t gdb = ::_Fork();  // no fork handlers: they take locks a hung thread may hold
  if (gdb == 0) {
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, 0);
    ::dup2(2, 1);
    const char* argv[] = {"gdb",  "-nx", "-batch", "-p", target, "-ex", "thread apply all bt 40",
                          nullptr};
    ::execv("/usr/bin/gdb", const_cast<char* const*>(argv));
    say("(gdb could not be started)\n");
    ::_exit(127);
  }
  if (gdb > 0) ::waitpid(gdb, nullptr, 0);
}

void on_alarm(int) {
  say(g_message);
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // gdb is a child of ours
  constexpr int kMost = 64;
  pid_t tree[kMost];
  int count = 0;
  tree[count++] = ::getpid();
  for (int i = 0; i < count; ++i) add_children(tree[i], tree, count, kMost);
  for (int i = 0; i < count; ++i) print_stacks(tree[i]);
  for (int i = count - 1; i > 0; --i) ::kill(tree[i], SIGKILL);
  ::_exit(1);
}

void arm(const char* what) {
  if (g_seconds == 0) return;
  std::snprintf(g_message, sizeof g_message,
                "\n%s has run for %u s and is stopped; where each thread stood:\n", what,
                g_seconds);
  ::alarm(g_seconds);
}

class HangWatch : public ::testing::EmptyTestEventListener {
 public:
  HangWatch() {
    g_seconds = hang_seconds();
    struct sigaction action {};
    action.sa_handler = on_alarm;
    action.sa_flags = SA_RESTART;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
  }
  void OnTestStart(const ::testing::TestInfo& test) override {
    std::snprintf(name_, sizeof name_, "%s.%s", test.test_suite_name(), test.name());
    arm(name_);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    ::alarm(0);
    std::memcpy(last_, name_, sizeof last_);
  }
  // Left armed past main, so that a program that hangs on its way out is caught too.
  void OnEnvironmentsTearDownStart(const ::testing::UnitTest&) override {
    std::snprintf(name_, sizeof name_, "The end of the test program after %.300s", last_);
    arm(name_);
  }

 private:
  char name_[400] = "";
  char last_[400] = "its tests";
};

// gtest_main has not parsed the flags when statics are made, but the listener list exists.
const bool registered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new HangWatch);
  return true;
}();

}  // namespace
