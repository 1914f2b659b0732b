/*
 * Holds three tasks back with one shared future to check that the wait reports false while work is
 * unfinished and true once all of it has ended.
 */
#include "base/background.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

TEST(Background, the_wait_ends_when_the_work_does_and_not_before) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> finished = 0;
  for (int i = 0; i < 3; ++i)
    base::run_in_background(
        [&finished](std::shared_future<void> go) {
          go.wait();
          ++finished;
        },
        released);
  // All three tasks are still blocked, so this wait must time out.
  EXPECT_FALSE(base::wait_for_background_work(std::chrono::milliseconds(20)));
  release.set_value();
  EXPECT_TRUE(base::wait_for_background_work(std::chrono::seconds(30)));
  EXPECT_EQ(finished, 3);
}

}  // namespace
