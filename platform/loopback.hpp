#pragma once

// TCP on 127.0.0.1 only, and sockets of this user's own in a private folder, with time-outs on
// everything that waits for the other side.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace platform {

// One connection. Bytes read past a line's end are kept for the next line.
class LoopbackStream {
 public:
  explicit LoopbackStream(int fd) : fd_(fd) {}
  ~LoopbackStream();
  LoopbackStream(LoopbackStream&& other) noexcept;
  LoopbackStream& operator=(LoopbackStream&& other) noexcept;
  LoopbackStream(const LoopbackStream&) = delete;
  LoopbackStream& operator=(const LoopbackStream&) = delete;

  // The next line without its "\n". Fails when no whole line came within `timeout`, when the
  // line is longer than `max_length` bytes, or when the peer closed before sending anything;
  // a peer that closes after a partial line gives that partial line.
  base::Result<std::string> read_line(std::chrono::milliseconds timeout, std::size_t max_length);
  // The next line when it has come whole, without waiting; none while it is still coming. Fails
  // as `read_line` does.
  base::Result<std::optional<std::string>> take_line(std::size_t max_length);
  base::Status write_all(std::string_view bytes);
  // Whether the peer has sent anything that no line has taken yet.
  bool has_unread_bytes() const { return !pending_.empty(); }
  // Whether the system says another user made the other end; false when it cannot tell.
  bool made_by_another_user() const;

 private:
  friend void wait_for_any(const class LoopbackListener*, std::span<const LoopbackStream* const>,
                           std::chrono::milliseconds);
  int fd_ = -1;
  std::string pending_;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at a port the system picks.
  static base::Result<LoopbackListener> open();
  // Listens on a socket made at `socket` (in a private folder of ours, which keeps other users
  // from reaching it); a connection of another user that still comes is closed as it is taken.
  // The socket file stays when the listener goes: `remove_local_socket` takes it away.
  static base::Result<LoopbackListener> open_local(const std::filesystem::path& socket);

  ~LoopbackListener();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // Whether a connection is waiting to be taken.
  bool has_waiting() const;
  // The next connection; nothing when none came within `timeout` (without one, waits).
  base::Result<std::optional<LoopbackStream>> accept(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  friend void wait_for_any(const LoopbackListener*, std::span<const LoopbackStream* const>,
                           std::chrono::milliseconds);
  LoopbackListener(int fd, std::uint16_t port, bool local) : fd_(fd), port_(port), local_(local) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
  bool local_ = false;
};

// Returns once a connection is waiting on the listener (when one is given), one of the streams
// has bytes (or its peer closed), or `timeout` has passed; a failing wait simply returns. Lets
// one thread serve or ask many connections without any of them holding the others.
void wait_for_any(const LoopbackListener* listener, std::span<const LoopbackStream* const> streams,
                  std::chrono::milliseconds timeout);

// How long a browser may take between connecting and sending its request; a connection
// younger than this is never the one that gives way to another.
inline constexpr std::chrono::milliseconds kTimeToSendRequest{2000};

// The connections of a listener whose one request line is still coming, each against its own
// deadline, so that a peer that is silent or drips bytes holds neither the others nor the
// thread. Connections another user made are closed as they are taken. At most `capacity` are
// kept: past it, a connection older than kTimeToSendRequest gives way, one that has sent nothing
// yet before one that has, the oldest first; while none is that old, new ones wait in the
// system's queue.
class PendingLines {
 public:
  using Clock = std::chrono::steady_clock;

  // A connection whose line came whole, or whose read failed (closed, too long, the line
  // not ended before the peer closed counts as a line).
  struct Finished {
    LoopbackStream stream;
    base::Result<std::string> line;
  };

  PendingLines(std::size_t capacity, std::size_t max_line)
      : capacity_(capacity), max_line_(max_line) {}

  // Waits at most `timeout` for a new connection that can be taken or for bytes on a kept one.
  void wait(const LoopbackListener& listener, std::chrono::milliseconds timeout) const;
  // Takes the connections waiting on the listener that there is room for, each to be answered
  // before `deadline`.
  base::Status accept_waiting(LoopbackListener& listener, Clock::time_point deadline);
  // Closes, unanswered, every connection whose deadline is not after `now`.
  void drop_expired(Clock::time_point now);
  // Reads what has come without waiting and hands over the connections that are done.
  std::vector<Finished> take_finished();
  std::size_t size() const { return open_.size(); }

 private:
  struct Open {
    LoopbackStream stream;
    Clock::time_point deadline;
    Clock::time_point taken;
  };
  // The connection to give way to a new one; none while every one is too young.
  std::vector<Open>::iterator evictable(Clock::time_point now);
  std::size_t capacity_;
  std::size_t max_line_;
  std::vector<Open> open_;
};

// What became of connecting to a local socket.
enum class LocalReach {
  connected,
  gone,      // nothing listens there any more
  busy,      // its listener has more connections waiting than it takes
  not_ours,  // it, its folder or its listener is not this user's alone
};

struct LocalConnection {
  LocalReach reach = LocalReach::gone;
  std::optional<LoopbackStream> stream;  // when connected
};

// Connects to the socket at `socket` only when it, a private folder holding it and the process
// listening on it all are this user's: nothing is sent to any other. Never waits: a listener
// whose queue is full is busy.
LocalConnection connect_own_local(const std::filesystem::path& socket);

// Removes a socket file of ours that `open_local` made, with nothing else of that name.
void remove_local_socket(const std::filesystem::path& socket);

// Connects to 127.0.0.1:`port`, failing when the connection is not made within `timeout`.
base::Result<LoopbackStream> connect_loopback(std::uint16_t port,
                                              std::chrono::milliseconds timeout);

}  // namespace platform
