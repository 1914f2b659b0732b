#pragma once

// Work over many items (every page of a document) on a few threads at once, handed on in the
// items' order. Each worker first makes what it works with (a MuPDF context and document of its
// own, as those serve one thread at a time), then takes the lowest item nobody has taken. A
// finished item waits until every earlier one has been handed on, and no worker starts an item
// more than a window ahead of the hand-off, so a slow item holds back a bounded number of
// results. The hand-off and the progress run on the calling thread, one at a time. Once a stop
// is asked, the hand-off refuses an item or an item throws, every worker ends after the item it
// is on and the calling thread returns when they all have.
//
//   items 0 1 2 3 4 5, two workers: A takes 0, B takes 1, B finishes 1 (held), A finishes 0:
//   0 and 1 are handed on in that order; A takes 2, B takes 3, ...

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace base {

// What the workers of one pool may hold together beyond what they share: each worker's parse
// and caches, and the results waiting for their turn.
inline constexpr std::size_t kPoolBytes = std::size_t{1} << 30;
inline constexpr std::size_t kMostWorkers = 8;

// The cores this process may run on: a process held to some of the machine's (a container, a
// pinned run) gains nothing from a worker for each of the others.
inline std::size_t usable_cores() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
    return static_cast<std::size_t>(CPU_COUNT(&set));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

// How many workers `items` items deserve: one a usable core, no more than kMostWorkers or than
// there are items, and no more than kPoolBytes holds when each costs `bytes_each`; at least one
// while there is an item.
inline std::size_t pool_workers(std::size_t items, std::size_t bytes_each = 0) {
  const std::size_t cores = usable_cores();
  std::size_t workers = std::min({cores, kMostWorkers, items});
  if (bytes_each > 0)
    workers = std::min(workers, std::max<std::size_t>(1, kPoolBytes / bytes_each));
  return items == 0 ? 0 : std::max<std::size_t>(workers, 1);
}

template <class T>
struct InOrder {
  using Work = std::function<T(std::size_t item)>;

  std::size_t count = 0;  // items 0 .. count - 1
  std::size_t workers = 1;
  // Called once on each worker's thread; what it gives turns an item into its result there, and
  // is dropped on that thread when the worker ends. An empty function: this worker can do
  // nothing and takes no item.
  std::function<Work()> make_worker;
  // Each result in item order; false ends the run.
  std::function<bool(std::size_t item, T&& result)> deliver;
  // Asked on the workers before each item; true ends the run.
  std::function<bool()> stop;
  // After each hand-off: how many items so far, of how many.
  std::function<void(std::size_t done, std::size_t total)> progress;
};

namespace detail {

template <class T>
class InOrderRun {
 public:
  explicit InOrderRun(const InOrder<T>& run)
      : run_(run),
        window_(std::max<std::size_t>(2 * run.workers, 4)),
        ready_(window_),
        made_by_(window_),
        spent_(std::max<std::size_t>(run.workers, 1)) {}

  std::size_t go() {
    if (run_.count == 0) return 0;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < std::max<std::size_t>(run_.workers, 1); ++t) {
      {
        std::lock_guard lock(mutex_);
        ++running_;
      }
      try {
        threads.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        std::lock_guard lock(mutex_);
        --running_;
        break;
      }
    }
    if (threads.empty()) {
      // No thread to be had: the calling thread does the work itself, one item at a time.
      running_ = 1;
      work_inline();
      return delivered_;
    }
    try {
      hand_on();
    } catch (...) {
      // A hand-off that threw ends the run as a refusal does, once every worker has ended.
      end();
      for (auto& thread : threads) thread.join();
      throw;
    }
    for (auto& thread : threads) thread.join();
    return delivered_;
  }

 private:
  // One worker: makes its tools, then takes items until none is left or the run ends.
  void work() {
    std::size_t self = 0;
    {
      std::lock_guard lock(mutex_);
      self = started_++;
    }
    typename InOrder<T>::Work item_work;
    try {
      if (run_.make_worker) item_work = run_.make_worker();
    } catch (...) {
      item_work = nullptr;
    }
    std::vector<T> spent;
    for (;;) {
      std::size_t item = 0;
      {
        std::unique_lock lock(mutex_);
        if (!item_work) break;
        spent.swap(spent_[self]);
        while (!ended_ && next_ < run_.count && next_ >= delivered_ + window_) {
          ++waiting_;
          taking_.wait(lock);
          --waiting_;
        }
        if (ended_ || next_ >= run_.count) break;
        item = next_++;
        // Workers waiting on the window end now, their documents going while the rest is read.
        if (next_ == run_.count && waiting_ > 0) taking_.notify_all();
      }
      spent.clear();
      if (run_.stop && run_.stop()) {
        end();
        break;
      }
      bool awaited = false;
      try {
        T result = item_work(item);
        std::lock_guard lock(mutex_);
        ready_[item % window_].emplace(std::move(result));
        made_by_[item % window_] = self;
        // The hand-off waits only for its next item: waking it for any other costs a switch of
        // threads for nothing.
        awaited = item == delivered_;
      } catch (...) {
        end();
        break;
      }
      if (awaited) handed_.notify_one();
    }
    item_work = nullptr;  // its document and context go on this thread
    std::lock_guard lock(mutex_);
    --running_;
    handed_.notify_all();
  }

  void work_inline() {
    typename InOrder<T>::Work item_work;
    try {
      if (run_.make_worker) item_work = run_.make_worker();
    } catch (...) {
      return;
    }
    if (!item_work) return;
    for (std::size_t item = 0; item < run_.count; ++item) {
      if (run_.stop && run_.stop()) return;
      try {
        if (!hand_on_one(item, item_work(item))) return;
      } catch (...) {
        return;
      }
    }
  }

  bool hand_on_one(std::size_t item, T&& result) {
    const bool more = !run_.deliver || run_.deliver(item, std::move(result));
    ++delivered_;
    if (run_.progress) run_.progress(delivered_, run_.count);
    return more;
  }

  // The calling thread: each result as its turn comes, until all are handed on or the workers
  // have all ended.
  void hand_on() {
    std::unique_lock lock(mutex_);
    while (delivered_ < run_.count) {
      std::optional<T>& slot = ready_[delivered_ % window_];
      handed_.wait(lock, [&] { return ended_ || slot || running_ == 0; });
      if (ended_) break;
      if (!slot) break;  // every worker ended short of this item
      T result = std::move(*slot);
      slot.reset();
      const std::size_t item = delivered_;
      const std::size_t maker = made_by_[item % window_];
      lock.unlock();
      const bool more = !run_.deliver || run_.deliver(item, std::move(result));
      const std::size_t done = item + 1;
      if (run_.progress) run_.progress(done, run_.count);
      lock.lock();
      delivered_ = done;
      spend(maker, std::move(result));
      // One more item fits in the window: one waiting worker may take it.
      if (waiting_ > 0) taking_.notify_one();
      if (!more) {
        ended_ = true;
        break;
      }
    }
    ended_ = true;
    for (auto& slot : ready_) slot.reset();
    taking_.notify_all();
  }

  // What the hand-off leaves of a result goes back to the worker that made it, dropped when it
  // takes its next item: the calling thread is the one every worker waits on, a page's text is
  // a great many small blocks, and blocks freed on another thread than their own contend for
  // their thread's heap.
  void spend(std::size_t maker, T&& result) {
    if constexpr (!std::is_trivially_destructible_v<T>) {
      try {
        spent_[maker].push_back(std::move(result));
      } catch (...) {
        // Dropped here, then.
      }
    }
  }

  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    taking_.notify_all();
    handed_.notify_all();
  }

  const InOrder<T>& run_;
  const std::size_t window_;
  std::mutex mutex_;
  std::condition_variable taking_;  // a worker may take the next item, or the run ended
  std::condition_variable handed_;  // a result is ready, a worker ended, or the run ended
  std::size_t next_ = 0;
  std::size_t delivered_ = 0;
  std::size_t running_ = 0;
  std::size_t waiting_ = 0;  // workers held back by the window
  bool ended_ = false;
  // Finished items waiting for their turn, item i at i % window_: no worker is ever more than
  // a window ahead of the hand-off, so no two share a slot.
  std::vector<std::optional<T>> ready_;
  std::vector<std::size_t> made_by_;   // the worker of each of ready_
  std::vector<std::vector<T>> spent_;  // by worker: handed on, to be dropped by it
  std::size_t started_ = 0;
};

}  // namespace detail

// Runs `run` on its workers, the calling thread handing the results on; gives how many items
// were handed on (all `count` of them unless the run ended early or every worker failed).
template <class T>
std::size_t run_in_order(const InOrder<T>& run) {
  detail::InOrderRun<T> state(run);
  return state.go();
}

}  // namespace base
