#pragma once

// Waits on the real program, run as a child, for what it does rather than for a time: how long
// it takes is the machine's business, and a wait that never ends is stopped by the hang watch.

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace program_waits {

// Whether the child `pid` has ended, without taking its exit status.
inline bool ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// True once `pid` has its own handler for `signal` in place; false when it ends first. Sent
// before, the signal ends the program the default way.
inline bool catches(pid_t pid, int signal) {
  const std::string status = "/proc/" + std::to_string(pid) + "/status";
  while (!ended(pid)) {
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("SigCgt:", 0) != 0) continue;
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if (caught & (1ull << (signal - 1))) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The id of the first window of `pid` whose title matches `title` (a regular expression),
// once one is shown; empty when the program ends first.
inline std::string shown_window(pid_t pid, const std::string& title = "^Corvel PDF$") {
  // --all: without it xdotool lists the windows that meet any one of the conditions, so another
  // test's program window would pass for this one's.
  const std::string command = "xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                              " --name '" + title + "' 2>/dev/null";
  while (!ended(pid)) {
    std::string ids;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) ids += buffer;
      ::pclose(pipe);
    }
    if (!ids.empty()) return ids.substr(0, ids.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace program_waits
