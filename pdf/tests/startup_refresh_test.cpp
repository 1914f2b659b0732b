// The start-up renewal of the stored sign-in starts only for a stored, non-empty token.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "pdf/frame/startup.hpp"
#include "pdf/tests/cloud_fake_workspace.hpp"
#include "platform/testing/memory_credentials.hpp"

namespace {

using namespace std::chrono_literals;

TEST(StartupRefresh, starts_only_for_a_stored_token_that_is_not_empty) {
  const std::string server = "https://corvel.test";
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    bool store_fails;
    bool started;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, false, false},
      {"an empty token", std::string(), false, false},
      {"the store cannot be reached", std::string("r1"), true, false},
      {"a token", std::string("r1"), false, true},
  };
  // Nobody listens there, so the renewal fails at once.
  pdf::testing::ScopedEnv server_env("CORVEL_SERVER", "https://127.0.0.1:9");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = std::make_shared<platform::testing::MemoryCredentialStore>();
    if (c.stored) {
      ASSERT_TRUE(store->write(server, *c.stored).ok());
    }
    if (c.store_fails) store->fail_with("The keyring is locked.");
    auto receiver = pdf::frame::start_startup_refresh(store, server, net::ClientSettings{});
    ASSERT_EQ(receiver.has_value(), c.started);
    if (receiver) {
      const auto answer = receiver->recv_for(5s);
      ASSERT_TRUE(answer.has_value()) << "the renewal answers once";
      EXPECT_TRUE(std::holds_alternative<pdf::cloud::Failed>(*answer));
    }
  }
}

TEST(StartupRefresh, another_server_has_its_own_entry) {
  auto store = std::make_shared<platform::testing::MemoryCredentialStore>();
  ASSERT_TRUE(store->write("https://a.test", "r1").ok());
  EXPECT_FALSE(pdf::frame::start_startup_refresh(store, "https://b.test", {}));
}

}  // namespace
