/*
 * Checks when a repaint request calls the wake function and which deadline it leaves, that copies
 * held by other threads fall silent once the original is disconnected, and how long a caret can
 * wait for its next frame. Wakes are counted through the function given to make, so no window or
 * event loop is needed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pdf/shell/repainter.hpp"

using namespace std::chrono_literals;
using pdf::shell::Repainter;

TEST(ShellRepainter, keeps_the_earliest_request_and_wakes_only_when_it_moves_earlier) {
  int wakes = 0;
  Repainter repainter = Repainter::make([&] { ++wakes; });
  const auto before = Repainter::Clock::now();

  repainter.request_repaint_after(10s);
  repainter.request_repaint_after(60s);  // later: the loop need not look again
  ASSERT_TRUE(repainter.deadline());
  // Had the 60 s request replaced the first, the deadline would lie past this bound.
  EXPECT_LT(*repainter.deadline(), before + 11s);
  EXPECT_EQ(wakes, 1);

  EXPECT_FALSE(repainter.take_due(Repainter::Clock::now()));
  repainter.request_repaint();
  EXPECT_EQ(wakes, 2);
  EXPECT_TRUE(repainter.take_due(Repainter::Clock::now()));
  EXPECT_FALSE(repainter.deadline());  // the 10 s request was met by this frame too
}

TEST(ShellRepainter, requests_from_workers_after_the_window_went_reach_nothing) {
  std::atomic<int> wakes = 0;
  Repainter repainter = Repainter::make([&] { ++wakes; });
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i)
    workers.emplace_back([copy = repainter] {
      for (int n = 0; n < 200; ++n) copy.request_repaint_after(std::chrono::milliseconds(n % 7));
    });
  // Workers may still be asking now, hence the atomic counter. A wake finishing after this returns
  // would break the last count.
  repainter.disconnect();
  const int at_disconnect = wakes.load();
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(wakes.load(), at_disconnect);

  Repainter none;
  none.request_repaint();
  EXPECT_FALSE(none.deadline());
}

TEST(ShellRepainter, a_blinking_caret_asks_for_a_frame_only_when_it_shows_or_hides) {
  struct Case {
    float timer;
    std::chrono::milliseconds after;
  };
  const Case cases[] = {
      {-0.3f, 1120ms},  // just typed: shown until 0.8 s
      {0.0f, 820ms},    {0.5f, 320ms},  {0.8f, 20ms},
      {0.9f, 320ms},    {1.25f, 770ms},  // the second period
      {-1e30f, 2020ms},  // a timer far below zero waits no longer than one period more
  };
  // At 0.5 the caret hides in 0.3 s, and 20 ms more gives 320 ms.
  for (const auto& c : cases)
    EXPECT_EQ(pdf::shell::caret_blink_change_after(c.timer), c.after) << c.timer;
}
