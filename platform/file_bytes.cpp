#include "platform/file_bytes.hpp"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/files.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string last_error_message() {
  return std::error_code(errno, std::system_category()).message();
}

// The file systems of the computer's own disks and of memory, whose leases the kernel keeps.
bool kept_file_system(int fd) {
  struct statfs about {};
  if (::fstatfs(fd, &about) != 0) return false;
  switch (static_cast<unsigned long>(about.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

// A disk that can be pulled out while the program runs: one the kernel calls removable, or one
// plugged in over USB (many such disks do not say they are removable).
bool removable_disk(dev_t device) {
  const fs::path node =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  std::error_code ec;
  const fs::path real = fs::canonical(node, ec);
  if (ec) return false;  // no block device behind it: a file system in memory, say
  if (real.native().find("/usb") != std::string::npos) return true;
  for (const fs::path& flag : {real / "removable", real.parent_path() / "removable"}) {
    std::ifstream in(flag);
    char value = '0';
    if (in >> value) return value == '1';
  }
  return false;
}

// The signal the kernel sends when another program is about to write a file we lease; a real-
// time one, so that two breaks at once are both told, with the file's descriptor.
int lease_signal() { return SIGRTMIN + 3; }

// A file mapped in place under a read lease. Until the lease breaks, its pages are the file's;
// once it breaks they are copied and the file is let go.
struct LeasedMapping {
  int fd = -1;
  void* at = nullptr;
  std::size_t size = 0;
  bool copied = false;  // every page is our own now
  ~LeasedMapping();
};

std::mutex leases_lock;
std::vector<LeasedMapping*> leased;  // guarded by leases_lock
int breaks_pipe[2] = {-1, -1};       // the signal handler writes the broken lease's descriptor

void on_lease_break(int signal, siginfo_t* info, void*) {
  const int saved = errno;
  // SIGIO comes when the kernel could not queue the real-time signal: every lease is meant.
  const int fd = signal == SIGIO ? -1 : info->si_fd;
  (void)!::write(breaks_pipe[1], &fd, sizeof fd);
  errno = saved;
}

// The mapped bytes copied into memory of our own, put in the mapping's place in one step, so
// that readers at work on them see no change. Copying the pages of the private mapping would not
// do: cutting the file takes those copies away too.
bool copy_in_place(LeasedMapping& mapping) {
  void* copy =
      ::mmap(nullptr, mapping.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED) return false;
  std::memcpy(copy, mapping.at, mapping.size);
  if (::mprotect(copy, mapping.size, PROT_READ) != 0 ||
      ::mremap(copy, mapping.size, mapping.size, MREMAP_MAYMOVE | MREMAP_FIXED, mapping.at) ==
          MAP_FAILED) {
    ::munmap(copy, mapping.size);
    return false;
  }
  return true;
}

// Answers broken leases for the rest of the program's life: the program about to write waits
// on the kernel until the pages are ours and the lease is given back.
void answer_lease_breaks() {
  for (;;) {
    int fd = -1;
    const ssize_t n = ::read(breaks_pipe[0], &fd, sizeof fd);
    if (n < 0 && errno == EINTR) continue;
    if (n != static_cast<ssize_t>(sizeof fd)) return;
    std::lock_guard<std::mutex> hold(leases_lock);
    for (LeasedMapping* mapping : leased) {
      if (mapping->copied || (fd >= 0 && mapping->fd != fd)) continue;
      // Without a copy the lease is kept: the other program then waits out the kernel's grace
      // time, rather than cutting the file under us at once.
      if (!copy_in_place(*mapping)) continue;
      mapping->copied = true;
      ::fcntl(mapping->fd, F_SETLEASE, F_UNLCK);
    }
  }
}

// False when breaks could not be answered, so that no lease is taken.
bool start_answering_breaks() {
  static const bool started = [] {
    if (::pipe2(breaks_pipe, O_CLOEXEC) != 0) return false;
    struct sigaction action {};
    action.sa_sigaction = on_lease_break;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(lease_signal(), &action, nullptr) != 0) return false;
    if (::sigaction(SIGIO, &action, nullptr) != 0) return false;
    try {
      std::thread(answer_lease_breaks).detach();
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }();
  return started;
}

LeasedMapping::~LeasedMapping() {
  {
    std::lock_guard<std::mutex> hold(leases_lock);
    std::erase(leased, this);
  }
  ::munmap(at, size);
  ::close(fd);  // gives the lease back
}

// The file behind `fd` mapped under a lease, and owning `fd`; none when a lease or a mapping
// cannot be had, `fd` then left open.
std::shared_ptr<const LeasedMapping> map_leased(int fd) {
  if (!start_answering_breaks()) return nullptr;
  if (::fcntl(fd, F_SETSIG, lease_signal()) != 0) return nullptr;
  // Refused while any program holds the file open for writing, and for another user's file.
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) return nullptr;
  // Measured under the lease: no one can have cut it since.
  struct stat st {};
  void* at = MAP_FAILED;
  if (::fstat(fd, &st) == 0 && st.st_size > 0)
    at = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  if (at == MAP_FAILED) {
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return nullptr;
  }
  auto mapping = std::make_shared<LeasedMapping>();
  mapping->fd = fd;
  mapping->at = at;
  mapping->size = static_cast<std::size_t>(st.st_size);
  std::lock_guard<std::mutex> hold(leases_lock);
  leased.push_back(mapping.get());
  return mapping;
}

}  // namespace

base::Result<base::SharedBytes> read_document_file(const fs::path& path, std::uint64_t map_from) {
  const auto copied = [&]() -> base::Result<base::SharedBytes> {
    TRY_ASSIGN(base::Bytes bytes, read_file(path));
    return base::share(std::move(bytes));
  };
  // As `read_file` opens: a pipe without a writer cannot hold us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return base::fail(last_error_message());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) < map_from || !kept_file_system(fd) ||
      removable_disk(st.st_dev)) {
    ::close(fd);
    return copied();
  }
  std::shared_ptr<const LeasedMapping> mapping = map_leased(fd);
  if (!mapping) {
    ::close(fd);
    return copied();
  }
  const auto* data = static_cast<const std::uint8_t*>(mapping->at);
  const std::size_t size = mapping->size;
  return base::share_lent(data, size, std::move(mapping));
}

}  // namespace platform
