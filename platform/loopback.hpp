#pragma once

// TCP on 127.0.0.1 only, with time-outs on everything that waits for the other side.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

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
  base::Status write_all(std::string_view bytes);

 private:
  friend void wait_for_any(const class LoopbackListener&, std::span<const LoopbackStream* const>,
                           std::chrono::milliseconds);
  int fd_ = -1;
  std::string pending_;
};

class LoopbackListener {
 public:
  // Listens on 127.0.0.1 at a port the system picks.
  static base::Result<LoopbackListener> open();

  ~LoopbackListener();
  LoopbackListener(LoopbackListener&& other) noexcept;
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  std::uint16_t port() const { return port_; }
  // The next connection; nothing when none came within `timeout` (without one, waits).
  base::Result<std::optional<LoopbackStream>> accept(
      std::optional<std::chrono::milliseconds> timeout = std::nullopt);

 private:
  friend void wait_for_any(const LoopbackListener&, std::span<const LoopbackStream* const>,
                           std::chrono::milliseconds);
  LoopbackListener(int fd, std::uint16_t port) : fd_(fd), port_(port) {}
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Returns once a connection is waiting on the listener, one of the streams has bytes (or its
// peer closed), or `timeout` has passed; a failing wait simply returns. Lets one thread serve
// many connections without any of them holding the others.
void wait_for_any(const LoopbackListener& listener, std::span<const LoopbackStream* const> streams,
                  std::chrono::milliseconds timeout);

// Connects to 127.0.0.1:`port`, failing when the connection is not made within `timeout`.
base::Result<LoopbackStream> connect_loopback(std::uint16_t port,
                                              std::chrono::milliseconds timeout);

}  // namespace platform
