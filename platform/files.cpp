#include "platform/files.hpp"

// [SECTION] Links, temporary files and folders
// [SECTION] Writing a file whole
// [SECTION] Reading, mapping and locking
// [SECTION] File names

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <thread>
#include <utility>

#include "base/large_bytes.hpp"
#include "base/utf8.hpp"
#include "platform/file_output.hpp"
#include "platform/system_text.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemporarySuffix = ".saving";

std::error_code last_error() { return {errno, std::system_category()}; }

// [SECTION] Links, temporary files and folders

// The rule the kernel keeps for path walks (fs.protected_symlinks), which a link we resolve
// ourselves would bypass: in a folder anyone may write to but only owners may delete from
// (/tmp), a link is followed only when it is ours or its folder's owner's. Another user could
// otherwise plant one there that points at a private file of ours.
bool may_follow(const fs::path& link, const struct stat& link_st) {
  if (link_st.st_uid == ::geteuid()) return true;
  const fs::path folder = link.has_parent_path() ? link.parent_path() : fs::path(".");
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  const bool shared_sticky = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  return !shared_sticky || link_st.st_uid == dir.st_uid;
}

// The file a write lands in: a symbolic link is followed to its target so that the link stays
// a link and the file it names is the one replaced. Permission denied for a link `may_follow`
// refuses.
std::error_code resolve_links(const fs::path& target, fs::path& resolved) {
  resolved = target;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    if (!may_follow(resolved, st)) return std::make_error_code(std::errc::permission_denied);
    std::error_code ec;
    fs::path next = fs::read_symlink(resolved, ec);
    if (ec) return ec;
    resolved = next.is_absolute() ? next : resolved.parent_path() / next;
  }
  return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

std::error_code write_all(FileSystemCalls& calls, int fd, const std::uint8_t* data,
                          std::size_t size) {
  while (size > 0) {
    const long n = calls.write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) return std::make_error_code(std::errc::io_error);  // failed to write whole buffer
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

// Whether this user may write the existing file itself (judged with the effective ids, as an
// open would be).
bool may_write(const fs::path& file) {
  return ::faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0 || errno != EACCES;
}

// A new temporary file in `folder` of a short, unique name that does not grow with the
// target's (which may already be as long as a name can be); two writes in one folder never
// share it.
int create_temporary(const fs::path& folder, mode_t mode, std::string& name) {
  static constexpr std::string_view kLetters =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tail = ".corvel-";
    for (int i = 0; i < 8; ++i) tail += kLetters[random() % kLetters.size()];
    name = (folder / tail).native() + std::string(kTemporarySuffix);
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Held while the save runs, so that a partial copy is known to be left over only once its
    // process is gone; a file system without locks leaves the age alone to tell.
    if (fd >= 0) (void)::flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;  // errno is still EEXIST
}

// ".corvel-" and eight letters or digits, then ".saving": a name `create_temporary` gives.
bool is_partial_save_name(std::string_view name) {
  constexpr std::string_view kStart = ".corvel-";
  if (name.size() != kStart.size() + 8 + kTemporarySuffix.size() || !name.starts_with(kStart) ||
      !name.ends_with(kTemporarySuffix))
    return false;
  for (char c : name.substr(kStart.size(), 8))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// Whether the partial copy open at `fd` belongs to no save still running: ours, unchanged for a
// while and with nobody holding its lock.
bool is_left_over(int fd, std::chrono::seconds age) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
  if (st.st_mtime > std::time(nullptr) - static_cast<std::time_t>(age.count())) return false;
  return ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno == ENOLCK;
}

// Makes the rename itself durable; file systems that cannot sync a folder say EINVAL.
std::error_code sync_folder(FileSystemCalls& calls, const fs::path& folder) {
  int fd = calls.open_folder(folder.c_str());
  if (fd < 0) return last_error();
  std::error_code ec;
  if (calls.fsync(fd) != 0 && errno != EINVAL) ec = last_error();
  calls.close(fd);
  return ec;
}

std::error_code write_atomically(const fs::path& target,
                                 const std::function<std::error_code(int fd)>& produce,
                                 NewFileAccess access, FileSystemCalls& calls);

}  // namespace

// [SECTION] Writing a file whole

long FileSystemCalls::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}
int FileSystemCalls::fsync(int fd) { return ::fsync(fd); }
int FileSystemCalls::close(int fd) { return ::close(fd); }
int FileSystemCalls::rename(const char* from, const char* to) { return ::rename(from, to); }
int FileSystemCalls::open_folder(const char* path) {
  return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

FileSystemCalls& system_file_calls() {
  static FileSystemCalls calls;
  return calls;
}

std::error_code write_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes,
                                      NewFileAccess access) {
  return write_file_atomically(target, bytes, access, system_file_calls());
}

std::error_code write_file_atomically(const fs::path& target, std::span<const std::uint8_t> bytes,
                                      NewFileAccess access, FileSystemCalls& calls) {
  return write_atomically(
      target, [&](int fd) { return write_all(calls, fd, bytes.data(), bytes.size()); }, access,
      calls);
}

std::error_code write_file_atomically_with(const fs::path& target,
                                           const std::function<std::error_code(int fd)>& produce,
                                           NewFileAccess access) {
  return write_atomically(target, produce, access, system_file_calls());
}

namespace {

std::error_code write_atomically(const fs::path& target,
                                 const std::function<std::error_code(int fd)>& produce,
                                 NewFileAccess access, FileSystemCalls& calls) {
  fs::path resolved;
  if (auto ec = resolve_links(target, resolved)) return ec;

  fs::path folder = resolved.parent_path();
  if (folder.empty()) folder = ".";
  remove_left_over_saves(folder);

  struct stat existing {};
  const bool replacing = ::stat(resolved.c_str(), &existing) == 0;
  // Renaming over a file needs only the folder's permission; the file's own is what the user
  // set to keep it as it is.
  if (replacing && !may_write(resolved)) return std::make_error_code(std::errc::permission_denied);

  // One being replaced starts private and then takes the old file's permissions; a new one is
  // made with its final mode so that the umask and the folder's default access apply.
  const mode_t creation = replacing || access == NewFileAccess::owner_only ? 0600 : 0666;
  std::string temporary;
  int fd = create_temporary(folder, creation, temporary);
  if (fd < 0) return last_error();

  auto fail = [&](std::error_code ec) {
    if (fd >= 0) calls.close(fd);
    ::unlink(temporary.c_str());
    return ec;
  };
  if (replacing) {
    // It keeps its owner too where we may say so: only root may give a file away.
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && errno != EPERM)
      return fail(last_error());
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail(last_error());
  }
  if (auto ec = produce(fd)) return fail(ec);
  if (calls.fsync(fd) != 0) return fail(last_error());
  int closing = fd;
  fd = -1;
  if (calls.close(closing) != 0) return fail(last_error());
  if (calls.rename(temporary.c_str(), resolved.c_str()) != 0) return fail(last_error());
  // The new contents are in place: a folder that cannot be synced only makes the rename less
  // certain to outlive a power cut, and saying "not saved" now would be untrue.
  (void)sync_folder(calls, folder);
  return {};
}

}  // namespace

void remove_left_over_saves(const fs::path& folder, std::chrono::seconds age) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (dirent* entry = ::readdir(dir)) {
    if (!is_partial_save_name(entry->d_name)) continue;
    const int file = ::openat(::dirfd(dir), entry->d_name,
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file < 0) continue;
    // The name is unique to its save, so the file we judged is the one removed.
    if (is_left_over(file, age)) (void)::unlinkat(::dirfd(dir), entry->d_name, 0);
    ::close(file);
  }
  ::closedir(dir);
}

// [SECTION] Reading, mapping and locking

std::error_code write_to(int fd, std::span<const std::uint8_t> bytes) {
  return write_all(system_file_calls(), fd, bytes.data(), bytes.size());
}

std::error_code empty_file(int fd) {
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return last_error();
  return {};
}

int open_unnamed_file(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // A file system without unnamed files: a named one, its name taken away at once.
  std::string name;
  fd = create_temporary(folder, 0600, name);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

std::error_code read_from(int fd, std::uint64_t offset, std::span<std::uint8_t> into,
                          std::size_t& got) {
  got = 0;
  while (got < into.size()) {
    const ssize_t n =
        ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return last_error();
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return {};
}

base::Result<MappedFile> MappedFile::map(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return base::fail(last_error().message());
  if (!S_ISREG(st.st_mode))
    return base::fail(std::make_error_code(std::errc::invalid_argument).message());
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) return MappedFile(nullptr, 0);
  void* at = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  if (at == MAP_FAILED) return base::fail(last_error().message());
  return MappedFile(static_cast<const std::uint8_t*>(at), size);
}

MappedFile::~MappedFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

std::error_code write_file_atomically(const fs::path& target, std::string_view text,
                                      NewFileAccess access) {
  return write_file_atomically(
      target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), access);
}

bool is_link_another_user_planted(const fs::path& target) {
  fs::path resolved;
  return resolve_links(target, resolved) == std::errc::permission_denied;
}

bool is_read_only_file(const fs::path& target) {
  fs::path resolved;
  if (resolve_links(target, resolved)) return false;
  struct stat st {};
  return ::stat(resolved.c_str(), &st) == 0 && !may_write(resolved);
}

base::Result<base::Bytes> read_file(const fs::path& path, std::uint64_t at_most) {
  auto failure = [](std::error_code ec) { return base::fail(ec.message()); };
  // Not blocking on the open, so that a pipe without a writer cannot hold us.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return failure(last_error());
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failure(last_error());
  if (S_ISDIR(st.st_mode)) return failure(std::make_error_code(std::errc::is_a_directory));
  if (!S_ISREG(st.st_mode)) return failure(std::make_error_code(std::errc::invalid_argument));
  const auto too_large = [&] { return failure(std::make_error_code(std::errc::file_too_large)); };
  if (static_cast<std::uint64_t>(st.st_size) > at_most) return too_large();

  // Read in place up to the size the file had, then through a small buffer in case it grew.
  base::Bytes bytes;
  base::reserve_large(bytes, static_cast<std::size_t>(st.st_size));
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t used = 0;
  std::uint8_t more[16 * 1024];
  for (;;) {
    const bool in_place = used < bytes.size();
    std::uint8_t* into = in_place ? bytes.data() + used : more;
    const std::size_t room = in_place ? bytes.size() - used : sizeof more;
    ssize_t n = ::read(fd, into, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failure(last_error());
    if (n == 0) break;
    if (!in_place) bytes.insert(bytes.end(), more, more + n);
    used += static_cast<std::size_t>(n);
    if (used > at_most) return too_large();  // it grew while we read
  }
  bytes.resize(used);  // it shrank while we read
  return bytes;
}

std::optional<FileLock> FileLock::take(const fs::path& path, bool exclusive,
                                       std::chrono::milliseconds patience) {
  const int flags = exclusive ? O_RDWR | O_CREAT : O_RDONLY;
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
  if (fd < 0) return std::nullopt;
  FileLock lock(fd);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return lock;
    if (errno != EWOULDBLOCK && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// [SECTION] File names

std::string file_name_of(const fs::path& path) {
  fs::path name = path.filename();
  if (name.empty() || name == "..") return {};
  return valid_utf8(name.native());
}

namespace {

// Marks that turn the reading order of what follows: "x\u202Egpj.pdf" shows as "xfdp.jpg".
bool is_bidi_control(char32_t c) {
  return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool is_unicode_space(char32_t c) {
  return c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// At most `limit` bytes, cut between code points; the extension stays when it is short enough
// to leave room for a name before it.
std::string cut_name(std::string name, std::size_t limit) {
  if (name.size() <= limit) return name;
  std::string extension;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= limit / 8) {
    extension = name.substr(dot);
    name.resize(dot);
  }
  std::size_t cut = limit - extension.size();
  while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  name.resize(cut);
  return name + extension;
}

}  // namespace

std::string one_file_name(std::string_view text, std::string_view fallback) {
  const std::size_t separator = text.find_last_of("/\\");
  if (separator != std::string_view::npos) text.remove_prefix(separator + 1);
  std::string name;
  bool blank = true;
  base::each_utf8_code_point(text, [&](char32_t c) {
    if (c < 0x20 || c == 0x7f || is_bidi_control(c)) return;
    blank = blank && is_unicode_space(c);
    base::append_utf8(name, c);
  });
  if (blank || name == "." || name == "..") return std::string(fallback);
  return cut_name(std::move(name), kMaxFileNameBytes);
}

fs::path file_in_folder(const fs::path& folder, std::string_view name, std::string_view fallback) {
  return folder / one_file_name(name, one_file_name(fallback, "file"));
}

bool has_extension_in(std::span<const std::string_view> kinds, std::string_view path) {
  const std::string name = fs::path(path).filename().native();
  if (name.empty() || name == "..") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return false;
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view kind : kinds) {
    if (kind == extension) return true;
  }
  return false;
}

std::string with_pdf_extension(std::string_view name) {
  if (has_extension_in(PDF_KINDS, name)) return std::string(name);
  return std::string(name) + ".pdf";
}

}  // namespace platform
