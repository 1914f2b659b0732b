#pragma once

// Where every test's temporary files go: a folder of its own under the system's temporary
// folder, named by mkdtemp so that no other test or run on the machine can have it at the same
// time, and removed with all it holds at the end of its scope. A fixed name, or one made of the
// process id, is shared by two runs of the test or with whatever an earlier run left there.

#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace base::testing {

class TempDir {
 public:
  // `stem` starts the folder's name, to tell whose it is when one is left behind.
  explicit TempDir(const std::string& stem = "corvel-test") {
    std::string pattern = (std::filesystem::temp_directory_path() / (stem + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("no temporary folder could be made for the test");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have left its folders read-only or unopenable.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::none, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      if (it->is_directory(entry_ec) && !it->is_symlink(entry_ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, entry_ec);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace base::testing
