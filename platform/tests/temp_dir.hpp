/*
 * Ties a uniquely named folder to the life of one object and adds small helpers to fill it and
 * look into it. The folder is made in the constructor and removed in the destructor, so paths
 * taken from it are of no use after that.
 */
#pragma once

// A fresh folder for one test, removed with everything in it afterwards.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::tests {

class TempDir {
 public:
  TempDir() {
    // `mkdtemp` writes the chosen letters over the six X in place, so it needs a string it may
    // change. The folder it makes is open to its owner only.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvel-platform-XXXXXX");
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken away the rights to its folder, and without them the entries could not
    // be removed. Errors go into `ec`, because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the folder while the other object still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::filesystem::path& path) {
  // A file that cannot be opened reads as empty text.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> entries_of(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits of the path itself, not of what a link names.
inline mode_t mode_of(const std::filesystem::path& path) {
  // Zeroed first, so that a path that does not exist gives mode 0.
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

}  // namespace platform::tests
