// The start-up renewal of the stored sign-in starts only for a stored, non-empty token, and
// only once the file the process was given has started opening.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/background.hpp"
#include "base/testing/temp_dir.hpp"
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

// A keyring that notes whether the file was being opened when it was asked.
class WatchingStore final : public platform::CredentialStore {
 public:
  explicit WatchingStore(const pdf::frame::StartedApp& started) : started_(started) {}
  base::Result<std::optional<std::string>> read(std::string_view) override {
    asked = true;
    opening_when_asked = started_.app.jobs.opening.has_value();
    return std::optional<std::string>();
  }
  base::Status write(std::string_view, std::string_view) override { return {}; }
  base::Status remove(std::string_view) override { return {}; }

  bool asked = false;
  bool opening_when_asked = false;

 private:
  const pdf::frame::StartedApp& started_;
};

// The keyring may take seconds to answer; the file's first page does not wait for it.
TEST(StartupRefresh, the_file_starts_opening_before_the_keyring_is_asked) {
  const base::testing::TempDir dir;
  for (bool given : {true, false}) {
    SCOPED_TRACE(given);
    pdf::frame::StartedApp started;
    auto store = std::make_shared<WatchingStore>(started);
    std::optional<std::filesystem::path> file;
    if (given) file = dir.path() / "not-there.pdf";
    pdf::frame::start_file_then_sign_in(started, file, store, "https://corvel.test");
    EXPECT_TRUE(store->asked);
    EXPECT_EQ(store->opening_when_asked, given);
    EXPECT_EQ(started.credentials, store);
  }
  base::wait_for_background_work();  // the open of the missing file
}

TEST(StartupRefresh, another_server_has_its_own_entry) {
  auto store = std::make_shared<platform::testing::MemoryCredentialStore>();
  ASSERT_TRUE(store->write("https://a.test", "r1").ok());
  EXPECT_FALSE(pdf::frame::start_startup_refresh(store, "https://b.test", {}));
}

}  // namespace
