/*
 * Checks the map behaviour of the in-memory store, and checks that the store behind the session
 * bus gives up in bounded time when that bus is missing or silent. The bus cases set
 * DBUS_SESSION_BUS_ADDRESS before they build the store, and measure the wait with a steady clock.
 */
#include "platform/credentials.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/testing/memory_credentials.hpp"
#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string SERVER = "https://corvel.example";

TEST(MemoryCredentialStore, keeps_one_secret_per_user) {
  testing::MemoryCredentialStore store;
  // The dereference reaches the optional inside a successful result, so this expects "no secret"
  // rather than a failed read.
  EXPECT_EQ(*store.read(SERVER), std::nullopt);
  ASSERT_TRUE(store.write(SERVER, "refresh-1"));
  ASSERT_TRUE(store.write(SERVER, "refresh-2"));
  ASSERT_TRUE(store.write("http://127.0.0.1:9000", "other"));
  EXPECT_EQ(*store.read(SERVER), "refresh-2");
  // Three writes leave two entries, because the second replaced the first for the same user.
  EXPECT_EQ(store.size(), 2u);
  ASSERT_TRUE(store.remove(SERVER));
  ASSERT_TRUE(store.remove(SERVER));
  EXPECT_EQ(*store.read(SERVER), std::nullopt);
  EXPECT_EQ(*store.read("http://127.0.0.1:9000"), "other");

  store.fail_with("The credential store could not be read.");
  EXPECT_FALSE(store.read(SERVER));
  EXPECT_FALSE(store.write(SERVER, "x"));
  EXPECT_FALSE(store.remove(SERVER));
}

TEST(SecretServiceStore, without_a_session_bus_reading_finds_nothing_at_once) {
  tests::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvel-test-bus");
  SecretServiceStore store;
  auto start = Clock::now();
  auto read = store.read(SERVER);
  // A failed read and a successful empty one are both accepted here, while writing and removing
  // have to fail.
  EXPECT_TRUE(!read || !read->has_value());
  EXPECT_LT(Clock::now() - start, 3s);
  EXPECT_FALSE(store.write(SERVER, "refresh"));
  EXPECT_FALSE(store.remove(SERVER));
}

TEST(SecretServiceStore, a_bus_that_never_answers_times_out) {
  tests::TempDir dir;
  const std::string socket_path = (dir / "bus").string();
  // Nothing ever accepts on this socket. Connecting still succeeds through the listen backlog, but
  // no reply comes, so only a time-out in the store can end the call.
  int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // copy adds no terminator; the zeroed struct and the limit of one less than the array provide
  // it.
  socket_path.copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);

  tests::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path);
  SecretServiceStore store(std::string(CREDENTIAL_SERVICE), 300ms, 300ms);
  auto start = Clock::now();
  auto read = store.read(SERVER);
  auto read_took = Clock::now() - start;
  EXPECT_FALSE(read);
  // Waiting out the time-out shows the silent bus was reached and not waited on for ever.
  EXPECT_GE(read_took, 300ms);
  // The abandoned read may still hold the bus, so the write can fail sooner; it must not hang.
  EXPECT_FALSE(store.write(SERVER, "refresh"));
  // The start was taken before the read, so this bounds the read and the write together.
  EXPECT_LT(Clock::now() - start, 3s);
  // Closing the silent bus lets the abandoned lookups end.
  ::close(listener);
}

}  // namespace
}  // namespace platform
