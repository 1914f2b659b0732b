/*
 * Pins down what each end of a channel learns about the other: queued values outlive their sender,
 * and a send tells whether a receiver is left.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Channel, receiver_sees_values_in_order_then_the_dropped_sender) {
  auto [tx, rx] = base::channel<int>();
  std::thread worker([tx = std::move(tx)]() mutable {
    tx.send(1);
    tx.send(2);
  });
  worker.join();
  EXPECT_EQ(rx.try_recv(), 1);
  // The sender went with the worker's closure, but 2 is still queued, so the channel does not
  // count as disconnected yet.
  EXPECT_FALSE(rx.disconnected());
  EXPECT_EQ(rx.try_recv(), 2);
  EXPECT_TRUE(rx.disconnected());
  EXPECT_EQ(rx.try_recv(), std::nullopt);
}

TEST(Channel, try_recv_does_not_block_while_a_sender_lives) {
  auto [tx, rx] = base::channel<int>();
  EXPECT_EQ(rx.try_recv(), std::nullopt);
  EXPECT_FALSE(rx.disconnected());
  auto copy = tx;
  { auto gone = std::move(tx); }
  EXPECT_FALSE(rx.disconnected()) << "a copy of the sender is still alive";
}

TEST(Channel, recv_returns_when_the_last_sender_goes_without_an_answer) {
  auto [tx, rx] = base::channel<std::string>();
  // The closure owns the only sender and sends nothing, so its destruction alone must end `recv`.
  std::thread worker([tx = std::move(tx)] {});
  EXPECT_EQ(rx.recv(), std::nullopt);
  worker.join();
}

TEST(Channel, send_after_the_receiver_is_gone_reports_it) {
  auto [tx, rx] = base::channel<int>();
  { auto gone = std::move(rx); }
  EXPECT_FALSE(tx.send(3));
}

}  // namespace
