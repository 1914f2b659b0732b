#pragma once

// Work on a thread of its own whose starter does not wait for it (a thumbnail, an open, a call
// to the server), counted so that the process can let it end before it exits. Without that the
// work is cut off while the process's own objects are taken down under it, and whatever it had
// made at that moment is lost to nobody's knowledge. Threads that wait for outside events with
// no end (a listening socket, a child process) are not background work: they stay detached.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

namespace base {

namespace detail {
struct BackgroundCount {
  std::mutex mutex;
  std::condition_variable ended;
  int running = 0;
};
// Never destroyed: work may end after the statics of the process are gone.
inline BackgroundCount& background_count() {
  static auto* count = new BackgroundCount;
  return *count;
}
}  // namespace detail

// Starts `work(args...)` on its own thread. Throws std::system_error as std::thread does when no
// thread can be made; nothing is counted then.
template <class F, class... Args>
void run_in_background(F&& work, Args&&... args) {
  detail::BackgroundCount& count = detail::background_count();
  {
    std::lock_guard lock(count.mutex);
    ++count.running;
  }
  struct Done {
    detail::BackgroundCount* count;
    ~Done() {
      std::lock_guard lock(count->mutex);
      --count->running;
      count->ended.notify_all();
    }
  };
  try {
    std::thread(
        [&count](auto work, auto... args) {
          Done done{&count};
          std::invoke(std::move(work), std::move(args)...);
        },
        std::forward<F>(work), std::forward<Args>(args)...)
        .detach();
  } catch (...) {
    Done undo{&count};
    throw;
  }
}

// Waits until no background work runs, however long that takes.
inline void wait_for_background_work() {
  detail::BackgroundCount& count = detail::background_count();
  std::unique_lock lock(count.mutex);
  count.ended.wait(lock, [&] { return count.running == 0; });
}

// Waits until no background work runs, or `limit` has passed; true when none runs.
inline bool wait_for_background_work(std::chrono::milliseconds limit) {
  detail::BackgroundCount& count = detail::background_count();
  std::unique_lock lock(count.mutex);
  return count.ended.wait_for(lock, limit, [&] { return count.running == 0; });
}

}  // namespace base
