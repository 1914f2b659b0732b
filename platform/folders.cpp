#include "platform/folders.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// An absolute path from the environment; relative ones are ignored as the XDG rules say.
std::optional<fs::path> env_dir(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
  return fs::path(value);
}

std::optional<fs::path> xdg_dir(const char* variable, const char* under_home) {
  if (auto dir = env_dir(variable)) return dir;
  if (auto home = env_dir("HOME")) return *home / under_home;
  return std::nullopt;
}

// Only a folder of ours that nobody else can reach is used; it is opened without following a
// link so that the checks hold for the folder we then change.
bool make_private(const fs::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
            ((st.st_mode & 07777) == 0700 || ::fchmod(fd, 0700) == 0);
  ::close(fd);
  return ok;
}

// Removes `name` in the folder `dir_fd`, recursing into folders through descriptors opened
// without following links.
bool remove_at(int dir_fd, const char* name) {
  if (::unlinkat(dir_fd, name, 0) == 0) return true;
  if (errno != EISDIR && errno != EPERM) return false;
  int fd = ::openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return false;
  }
  while (dirent* entry = ::readdir(dir)) {
    std::string_view child = entry->d_name;
    if (child == "." || child == "..") continue;
    remove_at(::dirfd(dir), entry->d_name);
  }
  ::closedir(dir);
  return ::unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

// Without a home, a folder of a name nobody can have taken before us, made once per process.
std::optional<fs::path> private_folder_made_anew(std::string_view name) {
  static std::mutex mutex;
  static std::map<std::string, fs::path, std::less<>> made;
  std::lock_guard lock(mutex);
  if (auto found = made.find(name); found != made.end() && make_private(found->second))
    return found->second;
  std::error_code ec;
  const fs::path system_temp = fs::temp_directory_path(ec);
  if (ec) return std::nullopt;
  std::string pattern = (system_temp / (std::string(name) + "-XXXXXX")).native();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  made.insert_or_assign(std::string(name), fs::path(pattern));
  return fs::path(pattern);
}

}  // namespace

std::optional<fs::path> app_data_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }

std::optional<fs::path> local_app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

std::optional<fs::path> private_temp_dir(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos)
    return std::nullopt;
  if (auto runtime = env_dir("XDG_RUNTIME_DIR"); runtime && fs::is_directory(*runtime)) {
    const fs::path dir = *runtime / std::string(name);
    return make_private(dir) ? std::optional(dir) : std::nullopt;
  }
  // Not a fixed name in the system's folder, which every user may write to: another could
  // make it first and so keep us out of it.
  if (auto cache = xdg_dir("XDG_CACHE_HOME", ".cache")) {
    // Made when missing, but one the user has is left as it is.
    if (::mkdir(cache->c_str(), 0700) == 0 || errno == EEXIST) {
      const fs::path dir = *cache / std::string(name);
      if (make_private(dir)) return dir;
    }
  }
  return private_folder_made_anew(name);
}

std::optional<fs::path> program_path() {
  std::error_code ec;
  fs::path path = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return path;
}

std::optional<fs::path> canonical_path(const fs::path& path) {
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return canonical;
}

bool same_path(std::string_view a, std::string_view b) {
  // The next component of `path` from `at` on, skipping separators and "." components; a
  // leading "/" stands for the root.
  auto next = [](std::string_view path, std::size_t& at) -> std::optional<std::string_view> {
    if (at == 0 && path.starts_with('/')) {
      at = 1;
      return path.substr(0, 1);
    }
    for (;;) {
      while (at < path.size() && path[at] == '/') ++at;
      if (at >= path.size()) return std::nullopt;
      const std::size_t end = std::min(path.find('/', at), path.size());
      const std::string_view part = path.substr(at, end - at);
      at = end;
      if (part != ".") return part;
    }
  };
  std::size_t at_a = 0, at_b = 0;
  for (;;) {
    const auto part_a = next(a, at_a);
    const auto part_b = next(b, at_b);
    if (part_a != part_b) return false;
    if (!part_a) return true;
  }
}

bool same_path(const fs::path& a, const fs::path& b) {
  return same_path(std::string_view(a.native()), std::string_view(b.native()));
}

std::error_code make_private_folder(const fs::path& folder) {
  auto made = [&] { return ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno; };
  int error = made();
  if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
    if (auto ec = make_private_folder(folder.parent_path())) return ec;
    error = made();
  }
  if (error == 0) return {};
  if (error != EEXIST) return {error, std::system_category()};
  // An existing folder, or a link to one that the user keeps elsewhere.
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return {errno, std::system_category()};
  struct stat st {};
  // Only our own folder is narrowed: one of another user (a shared folder named in the
  // environment) stays as its owner made it.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
    (void)::fchmod(fd, st.st_mode & 07700);
  ::close(fd);
  return {};
}

std::size_t remove_stale_entries(const fs::path& folder, std::chrono::seconds max_age) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return 0;
  }
  const std::time_t cutoff = std::time(nullptr) - static_cast<std::time_t>(max_age.count());
  std::size_t removed = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (st.st_mtime >= cutoff) continue;
    if (remove_at(::dirfd(dir), entry->d_name)) ++removed;
  }
  ::closedir(dir);
  return removed;
}

}  // namespace platform
