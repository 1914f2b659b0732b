#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t LINE_CAP = 64 * 1024;

struct Pair {
  LoopbackListener listener;
  LoopbackStream client;
  LoopbackStream server;
};

Pair connected() {
  auto listener = LoopbackListener::open();
  EXPECT_TRUE(listener);
  EXPECT_NE(listener->port(), 0);
  auto client = connect_loopback(listener->port(), 400ms);
  EXPECT_TRUE(client);
  auto server = listener->accept(1s);
  EXPECT_TRUE(server && server->has_value());
  return {std::move(*listener), std::move(*client), std::move(**server)};
}

TEST(Loopback, a_question_and_its_answer_go_both_ways) {
  Pair pair = connected();
  ASSERT_TRUE(pair.client.write_all("focus /home/ann/a b.pdf\n"));
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "focus /home/ann/a b.pdf");
  ASSERT_TRUE(pair.server.write_all("yes\n"));
  EXPECT_EQ(*pair.client.read_line(400ms, LINE_CAP), "yes");
}

TEST(Loopback, lines_are_split_where_they_end) {
  Pair pair = connected();
  ASSERT_TRUE(pair.client.write_all("one\n\ntwo\nthr"));
  pair.client = LoopbackStream(-1);  // closed after a partial line
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "one");
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "");
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "two");
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "thr");
  EXPECT_FALSE(pair.server.read_line(400ms, LINE_CAP));
}

TEST(Loopback, a_line_longer_than_the_cap_fails) {
  struct Case {
    std::string sent;
    bool read;
  };
  const Case cases[] = {
      {std::string(16, 'a') + "\n", true},
      {std::string(17, 'a') + "\n", false},
      {std::string(100, 'a'), false},  // no line end yet, already too long
  };
  for (const Case& c : cases) {
    Pair pair = connected();
    ASSERT_TRUE(pair.client.write_all(c.sent));
    EXPECT_EQ(pair.server.read_line(400ms, 16).ok(), c.read) << c.sent.size();
  }
}

TEST(Loopback, a_silent_peer_times_out) {
  Pair pair = connected();
  ASSERT_TRUE(pair.client.write_all("no line end"));
  auto start = Clock::now();
  EXPECT_FALSE(pair.server.read_line(100ms, LINE_CAP));
  auto took = Clock::now() - start;
  EXPECT_GE(took, 90ms);
  EXPECT_LT(took, 1s);

  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  auto nobody = listener->accept(50ms);
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(nobody->has_value());
}

TEST(Loopback, connecting_to_a_closed_port_fails) {
  std::uint16_t port = 0;
  {
    auto listener = LoopbackListener::open();
    ASSERT_TRUE(listener);
    port = listener->port();
  }
  EXPECT_FALSE(connect_loopback(port, 400ms));
}

TEST(Loopback, connecting_to_a_full_listener_times_out) {
  // A listener that takes no connections: once its queue is full, new ones get no answer.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);

  std::vector<LoopbackStream> queued;
  bool timed_out = false;
  for (int i = 0; i < 8 && !timed_out; ++i) {
    auto start = Clock::now();
    auto stream = connect_loopback(ntohs(address.sin_port), 100ms);
    if (stream) {
      queued.push_back(std::move(*stream));
    } else {
      timed_out = true;
      EXPECT_GE(Clock::now() - start, 90ms);
      EXPECT_LT(Clock::now() - start, 1s);
    }
  }
  EXPECT_TRUE(timed_out);
  ::close(fd);
}

}  // namespace
}  // namespace platform
