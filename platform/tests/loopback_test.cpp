/*
 * Exercises line-based streams over loopback TCP and over local sockets, with both ends held in
 * one process. Connections are made before they are accepted, since the kernel's listen queue
 * holds them in between. Timeouts are measured on a steady clock with loose bounds. The local
 * socket tests check who may talk to whom by changing modes, links and owners, and by running one
 * side as another user on a thread of its own.
 */
#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace fs = std::filesystem;
using tests::write_text;

// Far above the length of the lines sent here, so only the cap test, which passes 16 instead, can
// fail by length.
constexpr std::size_t LINE_CAP = 64 * 1024;

// Both ends of one connection, together with the listener it came through, which stays open as
// long as the pair lives.
struct Pair {
  LoopbackListener listener;
  LoopbackStream client;
  LoopbackStream server;
};

// Connecting first works on one thread because the handshake finishes in the listen queue, before
// `accept` is called. The checks are EXPECT, as gtest's ASSERT cannot be used in a function that
// returns a value.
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
  // The end of the stream ends a line too: "thr" came without a line end and is still returned,
  // and only the read after it fails.
  EXPECT_EQ(*pair.server.read_line(400ms, LINE_CAP), "thr");
  EXPECT_FALSE(pair.server.read_line(400ms, LINE_CAP));
}

TEST(Loopback, a_line_longer_than_the_cap_fails) {
  struct Case {
    std::string sent;
    bool read;
  };
  // The cap counts the characters before the line end: with a cap of 16, 16 letters and a line end
  // pass, 17 letters do not.
  const Case cases[] = {
      {std::string(16, 'a') + "\n", true},
      {std::string(17, 'a') + "\n", false},
      {std::string(100, 'a'), false},  // no line end yet, already too long
  };
  for (const Case& c : cases) {
    // A new connection for each case keeps the bytes of a refused line out of the next one's read.
    Pair pair = connected();
    ASSERT_TRUE(pair.client.write_all(c.sent));
    EXPECT_EQ(pair.server.read_line(400ms, 16).ok(), c.read) << c.sent.size();
  }
}

TEST(Loopback, a_silent_peer_times_out) {
  Pair pair = connected();
  // Bytes that have come do not stop the clock: without a line end the read still fails once its
  // 100 ms are over.
  ASSERT_TRUE(pair.client.write_all("no line end"));
  auto start = Clock::now();
  EXPECT_FALSE(pair.server.read_line(100ms, LINE_CAP));
  auto took = Clock::now() - start;
  // The lower bound shows that the call waited instead of failing at once; the upper one leaves
  // room for a busy machine.
  EXPECT_GE(took, 90ms);
  EXPECT_LT(took, 1s);

  auto listener = LoopbackListener::open();
  ASSERT_TRUE(listener);
  // For `accept`, a wait in which nobody came is a success that holds no stream, whereas
  // `read_line` reports its timeout as a failure.
  auto nobody = listener->accept(50ms);
  ASSERT_TRUE(nobody);
  EXPECT_FALSE(nobody->has_value());
}

TEST(Loopback, connecting_to_a_closed_port_fails) {
  // The listener closes at the end of the inner block, which leaves a real port number that
  // nothing here listens on any more.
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
  // The port stays 0, so `bind` picks a free one and `getsockname` reads it back for the connects
  // below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);

  // Streams that got through are kept open here, so that they go on taking up the queue.
  std::vector<LoopbackStream> queued;
  bool timed_out = false;
  // How many connections fit with a backlog of 0 is the kernel's choice, so up to 8 are tried
  // until the first one fails.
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

// A local socket is reached only when it, its folder and its listener are all this user's:
// nothing is sent anywhere else, and whether a window is gone or only busy is told apart.
TEST(LocalSocket, is_reached_only_when_it_and_its_listener_are_this_users) {
  tests::TempDir dir;
  const fs::path folder = dir / "sockets";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);

  auto live = LoopbackListener::open_local(folder / "live.sock");
  ASSERT_TRUE(live);
  EXPECT_EQ(tests::mode_of(folder / "live.sock"), 0600u);
  LocalConnection reached = connect_own_local(folder / "live.sock");
  ASSERT_EQ(reached.reach, LocalReach::connected);
  auto served = live->accept(1s);
  ASSERT_TRUE(served && served->has_value());
  ASSERT_TRUE(reached.stream->write_all("focus k /a.pdf\n"));
  EXPECT_EQ(*(*served)->read_line(400ms, LINE_CAP), "focus k /a.pdf");

  { auto ended = LoopbackListener::open_local(folder / "ended.sock"); }
  write_text(folder / "file.sock", "not a socket");
  fs::create_directory_symlink(folder, dir / "link");
  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0755);
  // This listener is alive and this user's own; its folder's mode 0755 alone has to keep it from
  // being reached.
  auto in_open = LoopbackListener::open_local(dir / "open" / "w.sock");
  ASSERT_TRUE(in_open);
  struct Case {
    const char* name;
    fs::path socket;
    LocalReach reach;
  };
  // `gone` is the answer for a path in a good folder with nobody listening behind it; the rest is
  // `not_ours`. The last name has 125 characters, more than the 108 bytes Linux has for a socket's
  // path.
  const Case cases[] = {
      {"its listener ended, its file stayed", folder / "ended.sock", LocalReach::gone},
      {"no file at all", folder / "missing.sock", LocalReach::gone},
      {"a file that is not a socket", folder / "file.sock", LocalReach::not_ours},
      {"a folder others may enter", dir / "open" / "w.sock", LocalReach::not_ours},
      {"through a link to the folder", dir / "link" / "live.sock", LocalReach::not_ours},
      {"a path too long for a socket", folder / (std::string(120, 's') + ".sock"),
       LocalReach::not_ours},
  };
  for (const Case& c : cases) EXPECT_EQ(connect_own_local(c.socket).reach, c.reach) << c.name;
  // A connection made and dropped again would still wait in the queue, so finding none shows that
  // the folder was judged before connecting.
  auto taken = in_open->accept(50ms);
  ASSERT_TRUE(taken);
  EXPECT_FALSE(taken->has_value()) << "nothing was sent to a socket others could reach";

  remove_local_socket(folder / "ended.sock");
  remove_local_socket(folder / "file.sock");
  EXPECT_FALSE(fs::exists(folder / "ended.sock"));
  EXPECT_TRUE(fs::exists(folder / "file.sock")) << "only a socket goes";
}

// Another user listens where our window's socket was, or connects to a listener of ours that
// others can reach: neither side sends the other a byte.
TEST(LocalSocket, another_users_listener_or_connection_gets_nothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  // Mode 0711 lets the other user pass through this folder to the ones below it without listing
  // it.
  tests::TempDir dir;
  ::chmod(dir.path().c_str(), 0711);
  const fs::path theirs = dir / "theirs";
  fs::create_directory(theirs);
  ::chown(theirs.c_str(), tests::kOtherUser, tests::kOtherUser);
  ::chmod(theirs.c_str(), 0700);
  // Their listener; its file and folder are then made to look like ours.
  std::optional<LoopbackListener> impostor;
  // The kernel keeps the credentials a listener had when it called `listen`, so giving away the
  // file and folder later does not change who is listening. The thread has been joined by the time
  // `impostor` is read.
  ASSERT_TRUE(tests::on_thread_as(tests::kOtherUser, [&] {
    auto opened = LoopbackListener::open_local(theirs / "w.sock");
    if (opened) impostor.emplace(std::move(*opened));
    return impostor.has_value();
  }));
  EXPECT_EQ(connect_own_local(theirs / "w.sock").reach, LocalReach::not_ours);
  // The disguise grows step by step: first the socket file becomes ours, then its folder too.
  // After that only the credentials of the listening side can tell.
  ASSERT_EQ(::lchown((theirs / "w.sock").c_str(), 0, 0), 0);
  EXPECT_EQ(connect_own_local(theirs / "w.sock").reach, LocalReach::not_ours);
  ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
  EXPECT_EQ(connect_own_local(theirs / "w.sock").reach, LocalReach::not_ours)
      << "the listener itself is not ours";
  // Those credentials can be asked for only once connected, so a connection may be waiting here;
  // it must carry no line.
  auto came = impostor->accept(200ms);
  if (came && came->has_value()) {
    EXPECT_FALSE((*came)->read_line(200ms, LINE_CAP)) << "it was sent nothing";
  }

  // A listener of ours in a folder others can reach takes only our own connections.
  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 0777);
  auto ours = LoopbackListener::open_local(dir / "open" / "ours.sock");
  ASSERT_TRUE(ours);
  ::chmod((dir / "open" / "ours.sock").c_str(), 0666);
  std::optional<LoopbackStream> their_connection;
  ASSERT_TRUE(tests::on_thread_as(tests::kOtherUser, [&] {
    // Plain socket calls are used because `connect_own_local` would turn down the open folder
    // itself, and the check in `accept` would not be reached.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir / "open" / "ours.sock").native();
    // The address was zeroed, so the copied path stays ended by a zero as long as it is shorter
    // than `sun_path`.
    path.copy(address.sun_path, path.size());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return false;
    their_connection.emplace(fd);
    // The write succeeds before anyone accepts, as the bytes wait in the socket's buffer; the
    // listener has to drop them with the connection.
    return their_connection->write_all("focus k /a.pdf\n").ok();
  }));
  auto theirs_taken = ours->accept(200ms);
  ASSERT_TRUE(theirs_taken);
  EXPECT_FALSE(theirs_taken->has_value()) << "closed as it was taken";
  EXPECT_FALSE(their_connection->read_line(1s, LINE_CAP)) << "and never answered";
}

TEST(LocalSocket, a_listener_with_a_full_queue_is_busy_not_gone) {
  tests::TempDir dir;
  const fs::path socket = dir / "full.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket.native().copy(address.sun_path, socket.native().size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 0), 0);
  std::vector<LoopbackStream> queued;
  // Starts as `connected` so that the loop runs; it then holds the answer of the first attempt
  // that did not get through, or of the eighth.
  LocalReach last = LocalReach::connected;
  for (int i = 0; i < 8 && last == LocalReach::connected; ++i) {
    LocalConnection reached = connect_own_local(socket);
    last = reached.reach;
    if (reached.stream) queued.push_back(std::move(*reached.stream));
  }
  EXPECT_EQ(last, LocalReach::busy);
  ::close(fd);
}

}  // namespace
}  // namespace platform
