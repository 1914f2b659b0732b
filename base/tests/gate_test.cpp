/*
 * Checks that a gate opens once the last shared copy of its token is released, from another thread
 * too.
 */
#include "base/gate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace base {
namespace {

using std::chrono::milliseconds;

TEST(Gate, OpensWhenTheLastTokenIsLetGoAndNotBefore) {
  auto [gate, token] = Gate::with_token();
  std::shared_ptr<const void> copy = token;
  token.reset();
  EXPECT_FALSE(gate->wait_for(milliseconds(0))) << "a copy of the token is still held";
  // Moved, not copied, so that this reset drops the last reference.
  std::thread holder([held = std::move(copy)]() mutable { held.reset(); });
  EXPECT_TRUE(gate->wait_for(std::chrono::seconds(5)));
  holder.join();
  EXPECT_TRUE(gate->wait_for(milliseconds(0))) << "an open gate stays open";
}

}  // namespace
}  // namespace base
