/*
 * Carries newline-ended messages between processes on one computer, over loopback TCP or a Unix
 * socket file. A listener hands out streams, and a stream gathers received bytes in its own buffer
 * until a whole line can be cut off. PendingLines keeps several accepted streams at once, so that
 * a slow peer does not hold up the others: it waits, accepts what is queued, drops what has
 * expired and hands over finished lines. Waits run through poll against a steady-clock deadline,
 * so an interrupted wait does not stretch its timeout. Peers are judged by the user id the system
 * reports, not by anything they send.
 */
#include "platform/loopback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Doubles as a signal: take_line compares an error with this text to tell "nothing yet" from a
// real failure, so no other error of read_line may read the same.
constexpr std::string_view kTimedOut = "No answer came in time.";

// Port and address go in network byte order. Port 0 in a bind lets the system pick a free one.
sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Rounds down and never goes below zero: 2.7 ms left gives 2, and a past deadline gives 0, which
// makes poll look once without waiting. A negative value would make it wait forever.
int milliseconds_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd`: 1 when they came, 0 at the deadline, -1 on an error.
int wait_for(int fd, short events, std::optional<Clock::time_point> deadline) {
  // A signal only restarts the wait, with the time left worked out afresh. Without a deadline poll
  // gets -1 and waits as long as it takes. A hang-up or socket error also counts as ready, and the
  // caller's next call on the socket then reports it.
  while (true) {
    pollfd ready{fd, events, 0};
    int n = ::poll(&ready, 1, deadline ? milliseconds_left(*deadline) : -1);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : n;
  }
}

// The descriptor is set to -1 so that a second call does nothing and cannot close a number the
// system has since given to another file.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The address of a socket file; none when the path is too long for one.
std::optional<sockaddr_un> local_address(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = socket.native();
  // A path as long as the array is refused too, which leaves room for the ending NUL that the
  // zeroed structure supplies: of 108 bytes, 107 can be used.
  if (path.empty() || path.size() >= sizeof address.sun_path) return std::nullopt;
  path.copy(address.sun_path, path.size());
  return address;
}

// Whether the process at the other end of a local connection is this user's: the system says
// who made the socket, which nobody can pretend.
bool peer_is_this_user(int fd) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof peer &&
         peer.uid == ::geteuid();
}

// Who made the TCP socket that goes from `from` to `to` on this computer, as the system's socket
// table says; none when it cannot be asked or has no such socket.
std::optional<uid_t> tcp_socket_owner(const sockaddr_in& from, const sockaddr_in& to) {
  // Asks the kernel over netlink for one exact socket, not a dump of the table, so a single answer
  // is enough.
  const int table = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (table < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    inet_diag_req_v2 request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;
  ask.request.sdiag_family = AF_INET;
  ask.request.sdiag_protocol = IPPROTO_TCP;
  // A bit for every TCP state, so the socket is not ruled out by the state it is in.
  ask.request.idiag_states = ~0u;
  // Ports and addresses are copied as they stand, since both structures hold them in network byte
  // order.
  ask.request.id.idiag_sport = from.sin_port;
  ask.request.id.idiag_dport = to.sin_port;
  ask.request.id.idiag_src[0] = from.sin_addr.s_addr;
  ask.request.id.idiag_dst[0] = to.sin_addr.s_addr;
  // No cookie is known for the socket, so the kernel is told to match by addresses and ports
  // alone.
  ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  std::optional<uid_t> owner;
  alignas(nlmsghdr) char answer[1024];
  if (::sendto(table, &ask, sizeof ask, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) ==
      static_cast<ssize_t>(sizeof ask)) {
    const ssize_t got = ::recv(table, answer, sizeof answer, 0);
    const auto* header = reinterpret_cast<const nlmsghdr*>(answer);
    // The lengths are checked before the payload is read. When there is no such socket the kernel
    // answers with an error message of another type, and the owner stays empty.
    if (got >= static_cast<ssize_t>(sizeof *header) && NLMSG_OK(header, got) &&
        header->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
        header->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
      owner = static_cast<const inet_diag_msg*>(NLMSG_DATA(header))->idiag_uid;
  }
  ::close(table);
  return owner;
}

// A socket file of ours in a folder of ours that nobody else may enter or write to.
LocalReach judge_local_socket(const std::filesystem::path& socket) {
  // lstat does not follow a link, so a link in place of the folder or of the socket fails the type
  // checks below.
  struct stat folder {};
  const std::filesystem::path parent = socket.parent_path();
  if (parent.empty() || ::lstat(parent.c_str(), &folder) != 0) return LocalReach::gone;
  // Any permission bit for the group or others is enough to refuse: 0700 passes, 0750 does not.
  if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0)
    return LocalReach::not_ours;
  struct stat file {};
  if (::lstat(socket.c_str(), &file) != 0) return LocalReach::gone;
  if (!S_ISSOCK(file.st_mode) || file.st_uid != ::geteuid()) return LocalReach::not_ours;
  // Means only that the file passed; connect_own_local still has to connect and check the
  // listener.
  return LocalReach::connected;
}

}  // namespace

LoopbackStream::~LoopbackStream() { close_fd(fd_); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
LoopbackStream::LoopbackStream(LoopbackStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), pending_(std::move(other.pending_)) {}

LoopbackStream& LoopbackStream::operator=(LoopbackStream&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::move(other.pending_);
  }
  return *this;
}

base::Result<std::string> LoopbackStream::read_line(std::chrono::milliseconds timeout,
                                                    std::size_t max_length) {
  // One deadline covers the whole line, so a peer that sends a byte at a time cannot extend it.
  const auto deadline = Clock::now() + timeout;
  std::size_t searched = 0;
  while (true) {
    std::size_t end = pending_.find('\n', searched);
    if (end != std::string::npos) {
      // The limit leaves out the newline: with a limit of 4, "abcd" and its newline pass, while
      // five bytes fail whether or not the newline has come.
      if (end > max_length) return base::fail("The line was too long.");
      std::string line = pending_.substr(0, end);
      // Bytes after the newline stay buffered for the next call; wait_for_any must look at them,
      // because poll no longer sees them.
      pending_.erase(0, end + 1);
      return line;
    }
    if (pending_.size() > max_length) return base::fail("The line was too long.");
    // What is buffered holds no newline, so the next search starts at the new bytes and does not
    // scan the old ones again.
    searched = pending_.size();

    int ready = wait_for(fd_, POLLIN, deadline);
    if (ready == 0) return base::fail(std::string(kTimedOut));
    if (ready < 0) return base::fail("The connection failed.");
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return base::fail("The connection failed.");
    // At the end of the stream, bytes without a newline count as the last line; only an empty
    // buffer makes the close an error.
    if (n == 0) {
      if (pending_.empty()) return base::fail("The connection was closed.");
      return std::exchange(pending_, std::string());
    }
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
}

// With a timeout of zero, read_line still takes whatever has already arrived. An empty optional
// means the line is not complete yet, and its bytes stay buffered for a later call.
base::Result<std::optional<std::string>> LoopbackStream::take_line(std::size_t max_length) {
  auto read = read_line(std::chrono::milliseconds(0), max_length);
  if (read) return std::optional<std::string>(std::move(read).value());
  if (read.error() == kTimedOut) return std::optional<std::string>();
  return read.failure();
}

bool LoopbackStream::made_by_another_user() const {
  sockaddr_storage here{}, there{};
  socklen_t here_length = sizeof here, there_length = sizeof there;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&here), &here_length) != 0 ||
      ::getpeername(fd_, reinterpret_cast<sockaddr*>(&there), &there_length) != 0)
    return false;
  // A socket file's peer is known from the connection itself; TCP carries no user id, so there the
  // system's socket table is asked.
  if (here.ss_family == AF_UNIX) return !peer_is_this_user(fd_);
  if (here.ss_family != AF_INET) return false;
  // The other end's socket, looked up by its addresses: it goes from where our peer is to us.
  const auto& ours = reinterpret_cast<const sockaddr_in&>(here);
  const auto& theirs = reinterpret_cast<const sockaddr_in&>(there);
  const std::optional<uid_t> owner = tcp_socket_owner(theirs, ours);
  // True only when an owner was found and it differs from this user.
  return owner && *owner != ::geteuid();
}

base::Status LoopbackStream::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return base::fail("The connection failed.");
    // send may take only part of the bytes, so the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

base::Result<LoopbackListener> LoopbackListener::open() {
  // Non-blocking, so that accept cannot hang when a peer leaves after poll has reported it.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::fail("Could not listen for connections.");
  sockaddr_in address = loopback_address(0);
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 128) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return base::fail("Could not listen for connections.");
  }
  // getsockname has replaced the requested port 0 with the port the system chose.
  return LoopbackListener(fd, ntohs(address.sin_port), false);
}

base::Result<LoopbackListener> LoopbackListener::open_local(const std::filesystem::path& socket) {
  const std::optional<sockaddr_un> address = local_address(socket);
  if (!address) return base::fail("Could not listen for connections.");
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::fail("Could not listen for connections.");
  // bind makes the socket file and fails when the path exists, so a left-over file has to be
  // removed first. The mode is narrowed before listen, so no connection is possible until it is
  // 0600.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, 128) != 0) {
    ::close(fd);
    return base::fail("Could not listen for connections.");
  }
  return LoopbackListener(fd, 0, true);
}

LoopbackListener::~LoopbackListener() { close_fd(fd_); }

LoopbackListener::LoopbackListener(LoopbackListener&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), port_(other.port_), local_(other.local_) {}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    close_fd(fd_);
    fd_ = std::exchange(other.fd_, -1);
    port_ = other.port_;
    local_ = other.local_;
  }
  return *this;
}

// A deadline of now makes this a look at the queue that does not wait; nothing is accepted.
bool LoopbackListener::has_waiting() const { return wait_for(fd_, POLLIN, Clock::now()) == 1; }

base::Result<std::optional<LoopbackStream>> LoopbackListener::accept(
    std::optional<std::chrono::milliseconds> timeout) {
  // No timeout means waiting without end. The deadline is fixed once, so refused or vanished peers
  // do not renew it.
  const auto deadline = timeout ? std::optional(Clock::now() + *timeout) : std::nullopt;
  while (true) {
    int ready = wait_for(fd_, POLLIN, deadline);
    if (ready == 0) return std::optional<LoopbackStream>();
    if (ready < 0) return base::fail("Could not accept a connection.");
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0 && local_ && !peer_is_this_user(fd)) {
      ::close(fd);
      // Another user's connection is closed and the wait goes on, so the caller never learns of
      // it. TCP peers are not checked here; accept_waiting does that.
      continue;
    }
    if (fd >= 0) return std::optional<LoopbackStream>(LoopbackStream(fd));
    // A peer that gave up between the poll and the accept leaves nothing to take.
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
      return base::fail("Could not accept a connection.");
  }
}

void wait_for_any(const LoopbackListener* listener, std::span<const LoopbackStream* const> streams,
                  std::chrono::milliseconds timeout) {
  // Does not say what became ready or whether time ran out: callers simply try each stream and the
  // listener again. A null listener is left out of the wait.
  std::vector<pollfd> watched;
  if (listener) watched.push_back({listener->fd_, POLLIN, 0});
  for (const LoopbackStream* stream : streams) {
    // Bytes already read past a line's end need no wait.
    if (!stream->pending_.empty() && stream->pending_.find('\n') != std::string::npos) return;
    watched.push_back({stream->fd_, POLLIN, 0});
  }
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const int n = ::poll(watched.data(), watched.size(), milliseconds_left(deadline));
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void PendingLines::wait(const LoopbackListener& listener, std::chrono::milliseconds timeout) const {
  std::vector<const LoopbackStream*> watched;
  watched.reserve(open_.size());
  for (const Open& open : open_) watched.push_back(&open.stream);
  if (open_.size() < capacity_) return wait_for_any(&listener, watched, timeout);
  // Full: a new connection is taken once the oldest has had its time, not sooner.
  Clock::time_point first_evictable = Clock::time_point::max();
  // Finds the moment at which the first of the held connections may be made to give way.
  for (const Open& open : open_)
    first_evictable = std::min(first_evictable, open.taken + kTimeToSendRequest);
  // Rounded up, so that 2.3 ms become 3: rounding down would wake the caller just before anything
  // can give way. The listener is left out meanwhile, since a queued connection would end each
  // poll at once and make the caller spin.
  const auto until = std::chrono::ceil<std::chrono::milliseconds>(first_evictable - Clock::now());
  if (until.count() <= 0) return wait_for_any(&listener, watched, timeout);
  wait_for_any(nullptr, watched, std::min(timeout, until));
}

std::vector<PendingLines::Open>::iterator PendingLines::evictable(Clock::time_point now) {
  // A browser or a window sends its line at once; one that has sent nothing is the likelier
  // squatter. Open connections are kept in the order they were taken.
  const auto old_enough = [&](const Open& o) { return now - o.taken >= kTimeToSendRequest; };
  // Each search returns the first match and so the oldest. Connections that sent something are
  // considered only when no silent one is old enough; end() means that none may give way yet.
  auto silent = std::find_if(open_.begin(), open_.end(), [&](const Open& o) {
    return old_enough(o) && !o.stream.has_unread_bytes();
  });
  return silent != open_.end() ? silent : std::find_if(open_.begin(), open_.end(), old_enough);
}

base::Status PendingLines::accept_waiting(LoopbackListener& listener, Clock::time_point deadline) {
  // Bounded, so that a flood of connections cannot keep the caller from reading the others.
  for (std::size_t taken = 0; taken < capacity_; ++taken) {
    const Clock::time_point now = Clock::now();
    // Room is made before accepting, so the list does not grow past its capacity, and only when a
    // connection is really waiting, so that none is dropped for nothing.
    if (open_.size() >= capacity_) {
      auto giving_way = evictable(now);
      // The new one waits in the system's queue.
      if (giving_way == open_.end() || !listener.has_waiting()) break;
      open_.erase(giving_way);
    }
    auto accepted = listener.accept(std::chrono::milliseconds(0));
    if (!accepted) return accepted.failure();
    if (!*accepted) break;
    if ((*accepted)->made_by_another_user()) continue;  // closed unread
    // Appending keeps the list in the order of taking, which evictable relies on.
    open_.push_back({std::move(**accepted), deadline, now});
  }
  return {};
}

void PendingLines::drop_expired(Clock::time_point now) {
  // A connection is expired at its deadline exactly, not only after it.
  std::erase_if(open_, [&](const Open& o) { return now >= o.deadline; });
}

std::vector<PendingLines::Finished> PendingLines::take_finished() {
  std::vector<Finished> finished;
  for (auto it = open_.begin(); it != open_.end();) {
    auto read = it->stream.take_line(max_line_);
    // The read worked but gave no line, so the peer is still sending. A line and a failure both
    // finish the connection.
    if (read && !*read) {
      ++it;  // keeps what came so far
      continue;
    }
    base::Result<std::string> line = read ? base::Result<std::string>(std::move(**read))
                                          : base::Result<std::string>(read.failure());
    // The stream goes to the caller along with the line or the error, so a reply can still be
    // written. The emptied entry is then erased, and erase gives the next one to look at.
    finished.push_back({std::move(it->stream), std::move(line)});
    it = open_.erase(it);
  }
  return finished;
}

LocalConnection connect_own_local(const std::filesystem::path& socket) {
  const std::optional<sockaddr_un> address = local_address(socket);
  if (!address) return {LocalReach::not_ours, std::nullopt};  // never one of ours
  if (LocalReach judged = judge_local_socket(socket); judged != LocalReach::connected)
    return {judged, std::nullopt};
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {LocalReach::busy, std::nullopt};
  // Owns the descriptor from here on, so each early return closes it.
  LoopbackStream stream(fd);
  while (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    if (errno == EINTR) continue;
    // Refused: the socket file outlived its listener; missing: it went meanwhile.
    if (errno == ECONNREFUSED || errno == ENOENT) return {LocalReach::gone, std::nullopt};
    // The listener's queue is full. A non-blocking connect reports this at once where a blocking
    // one would wait.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {LocalReach::busy, std::nullopt};
    return {LocalReach::not_ours, std::nullopt};
  }
  // The file was ours a moment ago; the listener must be too.
  if (!peer_is_this_user(fd)) return {LocalReach::not_ours, std::nullopt};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {LocalReach::connected, std::move(stream)};
}

void remove_local_socket(const std::filesystem::path& socket) {
  struct stat file {};
  // Only a socket of this user is deleted; an ordinary file, a link or another user's socket at
  // that path stays.
  if (::lstat(socket.c_str(), &file) == 0 && S_ISSOCK(file.st_mode) && file.st_uid == ::geteuid())
    ::unlink(socket.c_str());
}

base::Result<LoopbackStream> connect_loopback(std::uint16_t port,
                                              std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return base::fail("Could not connect.");
  LoopbackStream stream(fd);
  sockaddr_in address = loopback_address(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // A non-blocking connect that is still under way reports EINPROGRESS; any other error is
    // final.
    if (errno != EINPROGRESS) return base::fail("Could not connect.");
    if (wait_for(fd, POLLOUT, deadline) != 1) return base::fail("Could not connect in time.");
    int error = 0;
    socklen_t length = sizeof error;
    // The socket becomes writable when the attempt ends, whether it worked or not, so SO_ERROR has
    // to tell a refusal from success.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
      return base::fail("Could not connect.");
  }
  // Reads wait through poll; writes may block like any stream's.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return stream;
}

}  // namespace platform
