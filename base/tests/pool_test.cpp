/*
 * Runs the in-order pool on items of uneven length and checks both what it delivers and what it
 * leaves behind. Each worker function owns a counted `Tools`, so a count of zero after the run
 * shows that the pool has destroyed the function. The tests cover full runs, an empty run, the
 * limits on the worker count, four early endings and workers that cannot start. The callbacks
 * capture locals by reference, which relies on `run_in_order` not returning while a worker is
 * alive.
 */
#include "base/pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// A worker's tools, counted so that a test sees each made and dropped on one thread.
struct Tools {
  std::atomic<int>* alive;
  explicit Tools(std::atomic<int>* count) : alive(count) { ++*alive; }
  ~Tools() { --*alive; }
};

// Items finish out of order: every third one takes a little longer.
int slow_square(std::size_t item) {
  if (item % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return static_cast<int>(item * item);
}

TEST(Pool, hands_every_result_on_in_order_whatever_the_number_of_workers) {
  for (std::size_t workers : {1u, 2u, 3u, 8u, 40u}) {
    SCOPED_TRACE(workers);
    std::atomic<int> alive{0};
    std::set<std::thread::id> worker_threads;
    std::mutex seen;
    std::vector<std::size_t> order;
    std::vector<int> results;
    std::vector<std::size_t> progress;
    const std::thread::id caller = std::this_thread::get_id();
    base::InOrder<int> run;
    run.count = 50;
    run.workers = workers;
    run.make_worker = [&]() -> base::InOrder<int>::Work {
      // Owned by the returned closure, so `alive` falls back only when the pool lets go of that
      // worker's function.
      auto tools = std::make_shared<Tools>(&alive);
      // Workers set themselves up concurrently, so the set needs a lock; `order` and `results`
      // need none, as delivery is checked to stay on the calling thread.
      std::lock_guard lock(seen);
      worker_threads.insert(std::this_thread::get_id());
      return [tools](std::size_t item) { return slow_square(item); };
    };
    run.deliver = [&](std::size_t item, int&& value) {
      EXPECT_EQ(std::this_thread::get_id(), caller);
      order.push_back(item);
      results.push_back(value);
      return true;
    };
    run.progress = [&](std::size_t done, std::size_t total) {
      EXPECT_EQ(total, 50u);
      progress.push_back(done);
    };
    EXPECT_EQ(base::run_in_order(run), 50u);
    ASSERT_EQ(order.size(), 50u);
    for (std::size_t i = 0; i < 50; ++i) {
      EXPECT_EQ(order[i], i);
      EXPECT_EQ(results[i], static_cast<int>(i * i));
      // One report for each item handed on: item 0 reports 1 and item 49 reports 50.
      EXPECT_EQ(progress[i], i + 1);
    }
    EXPECT_EQ(alive.load(), 0) << "a worker's tools outlived the run";
    // An upper bound only, since a thread's id may be used again after it has ended.
    EXPECT_LE(worker_threads.size(), workers);
    EXPECT_FALSE(worker_threads.contains(caller));
  }
}

TEST(Pool, no_items_start_no_worker) {
  base::InOrder<int> run;
  run.workers = 4;
  run.make_worker = []() -> base::InOrder<int>::Work {
    ADD_FAILURE() << "a worker was made";
    return nullptr;
  };
  EXPECT_EQ(base::run_in_order(run), 0u);
  EXPECT_EQ(base::pool_workers(0), 0u);
}

TEST(Pool, workers_are_bounded_by_cores_items_and_memory) {
  const std::size_t cores = base::usable_cores();
  EXPECT_GE(cores, 1u);
  EXPECT_LE(cores, std::max(1u, std::thread::hardware_concurrency()));
  EXPECT_EQ(base::pool_workers(1), 1u);
  EXPECT_EQ(base::pool_workers(1000), std::min<std::size_t>(cores, base::kMostWorkers));
  // At half the memory budget each, two workers fit; at four times the budget none would, and the
  // count is raised to one.
  EXPECT_EQ(base::pool_workers(1000, base::kPoolBytes / 2), std::min<std::size_t>(cores, 2));
  EXPECT_EQ(base::pool_workers(1000, base::kPoolBytes * 4), 1u) << "one worker always runs";
}

// Each way a run ends early: the rest of the workers end after the item they are on, nothing
// more is handed on, and the run returns with every worker and every result gone, those handed
// on and those left waiting alike.
TEST(Pool, a_run_ended_midway_ends_every_worker) {
  enum class End { stop_asked, refused, item_throws, hand_off_throws };
  for (End end : {End::stop_asked, End::refused, End::item_throws, End::hand_off_throws}) {
    SCOPED_TRACE(static_cast<int>(end));
    std::atomic<int> alive{0};
    std::atomic<int> results{0};
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> started{0};
    std::vector<std::size_t> order;
    using Result = std::unique_ptr<Tools>;
    // The results are counted objects too, so one computed but never delivered would still show in
    // `results` if the run leaked it.
    base::InOrder<Result> run;
    run.count = 10000;
    run.workers = 4;
    run.make_worker = [&]() -> base::InOrder<Result>::Work {
      auto tools = std::make_shared<Tools>(&alive);
      return [&, tools](std::size_t item) {
        ++started;
        if (end == End::item_throws && item == 20) throw std::runtime_error("bad page");
        return std::make_unique<Tools>(&results);
      };
    };
    run.deliver = [&](std::size_t item, Result&&) {
      order.push_back(item);
      if (item == 10) {
        if (end == End::stop_asked) stop = true;
        if (end == End::refused) return false;
        if (end == End::hand_off_throws) throw std::runtime_error("no room");
      }
      return true;
    };
    run.stop = [&] { return stop.load(); };
    std::size_t handed = 0;
    if (end == End::hand_off_throws) {
      EXPECT_THROW(base::run_in_order(run), std::runtime_error);
      // The throw leaves no return value, so the count comes from what `deliver` recorded.
      handed = order.size();
    } else {
      handed = base::run_in_order(run);
    }
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(results.load(), 0) << "a result outlived the run";
    // Far below the 10000 items, yet with room for what the workers start ahead of item 10 or 20
    // before they notice the end.
    EXPECT_LT(started.load(), 200u) << "the workers went on";
    EXPECT_EQ(handed, order.size());
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    switch (end) {
      case End::refused:
      case End::hand_off_throws:
        // Items 0 to 10 reached `deliver`, and the refused one counts as handed on: 11.
        EXPECT_EQ(handed, 11u);
        break;
      case End::item_throws:
        // Item 20 never gives a result, so at most items 0 to 19 can be handed on in order.
        EXPECT_LE(handed, 20u);
        break;
      case End::stop_asked:
        // The stop is set while item 10 is being delivered, and a few more may pass before it is
        // seen, so only the lower bound is fixed.
        EXPECT_GE(handed, 11u);
        break;
    }
  }
}

// A worker whose document cannot be opened takes nothing; the others do its share. When none
// can, the run hands nothing on and still returns.
TEST(Pool, workers_that_cannot_start_leave_the_items_to_the_others) {
  for (int failing : {0, 1, 3, 4}) {
    SCOPED_TRACE(failing);
    std::atomic<int> made{0};
    base::InOrder<int> run;
    run.count = 30;
    run.workers = 4;
    run.make_worker = [&]() -> base::InOrder<int>::Work {
      // The first `failing` calls give no function, whichever threads make them; with 4 of 4
      // failing, nobody is left to take an item.
      if (made++ < failing) return nullptr;
      return [](std::size_t item) { return static_cast<int>(item); };
    };
    std::size_t next = 0;
    run.deliver = [&](std::size_t item, int&&) {
      EXPECT_EQ(item, next++);
      return true;
    };
    EXPECT_EQ(base::run_in_order(run), failing == 4 ? 0u : 30u);
  }
}

}  // namespace
