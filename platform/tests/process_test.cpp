/*
 * Runs small Unix programs through `PosixSpawner` to check what they receive, how their end is
 * reported and what happens when they cannot start or take too long. The last tests cover
 * `start_waiter`, which hands a child's exit code to a callback on a thread, and `FakeSpawner`,
 * which starts nothing and records what it was asked for.
 */
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <future>

#include "platform/testing/fake_spawner.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(PosixSpawner, arguments_reach_the_program_untouched_by_any_shell) {
  PosixSpawner spawner;
  // `printf` uses its format again for each argument left, so every argument comes back with a bar
  // behind it. A shell would have split, expanded or run some of them.
  auto run = spawner.run_and_capture({"printf", "%s|", "a b", "$HOME", ";", "*", "`id`"});
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, (CapturedRun{0, "a b|$HOME|;|*|`id`|"}));
}

TEST(PosixSpawner, reports_exit_codes_and_signals) {
  PosixSpawner spawner;
  struct Case {
    std::vector<std::string> argv;
    int exit_code;
  };
  // A child ended by a signal reports 128 plus the signal's number, as shells do: signal 9 gives
  // 137.
  const Case cases[] = {
      {{"true"}, 0},
      {{"/bin/false"}, 1},
      {{"sh", "-c", "exit 7"}, 7},
      {{"sh", "-c", "kill -9 $$"}, 128 + 9},
  };
  for (const Case& c : cases) {
    auto child = spawner.spawn(c.argv);
    ASSERT_TRUE(child) << child.error();
    EXPECT_GT((*child)->pid(), 0);
    EXPECT_EQ((*child)->wait(), c.exit_code) << c.argv.back();
    // The kernel hands out a child's status only once, so `wait` has to remember it.
    EXPECT_EQ((*child)->wait(), c.exit_code) << "a second wait repeats the answer";
  }
}

TEST(PosixSpawner, a_program_that_cannot_start_fails) {
  PosixSpawner spawner;
  // The failure has to come from `spawn` itself, not later as a child's exit code.
  EXPECT_FALSE(spawner.spawn({"corvel-no-such-program"}));
  EXPECT_FALSE(spawner.spawn({"/nonexistent/program"}));
  EXPECT_FALSE(spawner.spawn({}));
  EXPECT_FALSE(spawner.run_and_capture({"corvel-no-such-program"}));
}

TEST(PosixSpawner, a_captured_run_gets_empty_input_and_is_killed_after_its_time) {
  PosixSpawner spawner;
  // `cat` ends only when its input does, so this would run into the 5 s limit if the input were
  // left open.
  auto cat = spawner.run_and_capture({"cat"}, 5s);
  ASSERT_TRUE(cat) << cat.error();
  EXPECT_EQ(*cat, (CapturedRun{0, ""}));

  auto start = std::chrono::steady_clock::now();
  auto slow = spawner.run_and_capture({"sleep", "10"}, 100ms);
  EXPECT_FALSE(slow);
  // Far less than the 10 s of `sleep`, so the program was not waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(StartWaiter, reports_the_exit_on_its_thread) {
  PosixSpawner spawner;
  auto child = spawner.spawn({"sh", "-c", "exit 5"});
  ASSERT_TRUE(child);
  std::promise<int> exited;
  std::thread waiter =
      start_waiter(std::move(*child), [&](int exit_code) { exited.set_value(exit_code); });
  auto answer = exited.get_future();
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), 5);
  // The callback refers to `exited`, so the thread has to end before that goes out of scope.
  waiter.join();
}

TEST(FakeSpawner, records_argument_vectors_and_fails_when_told) {
  testing::FakeSpawner spawner;
  spawner.set_exit_code(3);
  auto child = spawner.spawn({"corvel-pdf", "/a.pdf"});
  ASSERT_TRUE(child);
  EXPECT_EQ((*child)->wait(), 3);

  // A queued answer serves one run. The next run gets exit code 0 and no output, not the 3 that
  // was set for spawned children.
  spawner.queue_run_answer({0, "first"});
  EXPECT_EQ(*spawner.run_and_capture({"xdg-mime", "query"}), (CapturedRun{0, "first"}));
  EXPECT_EQ(*spawner.run_and_capture({"xdg-mime", "again"}), (CapturedRun{0, ""}));

  spawner.fail_with("Could not start.");
  auto refused = spawner.spawn({"corvel-word"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Could not start.");
  EXPECT_FALSE(spawner.run_and_capture({"zenity"}));

  using Argvs = std::vector<std::vector<std::string>>;
  // Refused calls are recorded too, and spawned programs are kept apart from captured runs.
  EXPECT_EQ(spawner.spawned(), (Argvs{{"corvel-pdf", "/a.pdf"}, {"corvel-word"}}));
  EXPECT_EQ(spawner.ran(), (Argvs{{"xdg-mime", "query"}, {"xdg-mime", "again"}, {"zenity"}}));
}

}  // namespace
}  // namespace platform
