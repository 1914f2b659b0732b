#include "base/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(TempDir, each_is_a_fresh_folder_and_goes_with_all_it_holds) {
  fs::path first, second;
  {
    const base::testing::TempDir a("corvel-same-stem");
    const base::testing::TempDir b("corvel-same-stem");
    first = a.path();
    second = b.path();
    EXPECT_NE(first, second);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_empty(first));
    EXPECT_EQ(first.parent_path(), fs::temp_directory_path());
    // Left unreadable and read-only inside, as some tests leave their folders.
    fs::create_directories(a / "shut" / "deeper");
    std::ofstream(a / "shut" / "deeper" / "file.txt") << "kept";
    fs::permissions(a / "shut" / "deeper", fs::perms::owner_exec);
    fs::permissions(a / "shut", fs::perms::none);
    fs::permissions(a.path(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

// Test files that name their own temporary files break one another when two runs share a
// machine; they all go through the folder above. The platform helpers use the system's
// temporary folder only to tell whether a path lies inside it.
TEST(TempDir, no_test_makes_a_temporary_file_of_its_own) {
  const fs::path root = CORVEL_SOURCE_DIR;
  const std::vector<std::string> own_names = {
      "temp_directory_path", "mkdtemp",      "mkstemp", "tmpnam", "tmpfile",
      "testing::TempDir()",  "\"/tmp/corvel"};
  const std::vector<fs::path> allowed = {root / "base/testing/temp_dir.hpp",
                                         root / "base/tests/temp_dir_test.cpp",
                                         root / "platform/tests/helpers.hpp"};
  std::size_t read = 0;
  std::vector<std::string> libraries;
  // Every library's, one added later too; not the builds' copies of sources.
  for (const fs::directory_entry& library : fs::directory_iterator(root)) {
    const std::string name = library.path().filename().string();
    if (!library.is_directory() || name.starts_with('.') || name.starts_with("build")) continue;
    libraries.push_back(name);
    for (auto it = fs::recursive_directory_iterator(library.path());
         it != fs::recursive_directory_iterator(); ++it) {
      const fs::path& path = it->path();
      const std::string folder = path.parent_path().filename().string();
      const std::string extension = path.extension().string();
      if ((folder != "tests" && folder != "testing") ||
          (extension != ".cpp" && extension != ".hpp"))
        continue;
      if (std::find(allowed.begin(), allowed.end(), path) != allowed.end()) continue;
      std::ifstream in(path);
      const std::string text{std::istreambuf_iterator<char>(in), {}};
      ++read;
      for (const std::string& name : own_names) {
        if (text.find(name) != std::string::npos)
          ADD_FAILURE() << fs::relative(path, root).string() << " uses " << name
                        << ": make its files in a base::testing::TempDir";
      }
    }
  }
  EXPECT_GT(read, 100u) << "the test sources were not found under " << root;
  for (const char* library : {"base", "launcher", "net", "pdf", "pdfedit", "platform", "ui"})
    EXPECT_NE(std::find(libraries.begin(), libraries.end(), library), libraries.end()) << library;
}

}  // namespace
