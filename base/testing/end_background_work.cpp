// Every test program lets the work its tests started in the background end before it exits, so
// the leak check sees what that work made after it was given back, not while it was in hand.

#include <gtest/gtest.h>

#include <chrono>

#include "base/background.hpp"

namespace {

class EndBackgroundWork : public ::testing::Environment {
 public:
  void TearDown() override {
    EXPECT_TRUE(base::wait_for_background_work(std::chrono::seconds(60)))
        << "Work started in the background was still running a minute after the last test.";
  }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new EndBackgroundWork);

}  // namespace
