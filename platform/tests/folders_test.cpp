/*
 * Checks how the per-user folders are found, how private folders are made, how paths are compared
 * and how old entries are cleared. The folder tests put environment variables in place with
 * ScopedEnv and point them at temporary folders, so the user's real folders stay out of it.
 * Obstacles such as links, files and folders of another user are set up before the call, and mode
 * and owner are read back from disk, since a returned path alone would not show that a folder is
 * private. Parts that need a second user run only as root.
 */
#include "platform/folders.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using tests::entries_of;
using tests::mode_of;
using tests::read_text;
using tests::ScopedEnv;
using tests::TempDir;
using tests::write_text;

TEST(UserFolders, follow_the_xdg_variables_then_home) {
  struct Case {
    // An empty optional stands for a variable that is not set at all, which is kept apart from one
    // set to an empty text.
    std::optional<std::string> xdg_config, xdg_data, home;
    std::optional<fs::path> app_data, local_app_data;
  };
  // Empty and relative values count as not set and fall back to the home folder, as the XDG rules
  // accept absolute paths only. The two answers are independent: in the last row the configuration
  // folder is known while the data folder, with no home to fall back on, is not.
  const Case cases[] = {
      {"/x/config", "/x/data", "/home/ann", "/x/config", "/x/data"},
      {std::nullopt, std::nullopt, "/home/ann", "/home/ann/.config", "/home/ann/.local/share"},
      {"", "", "/home/ann", "/home/ann/.config", "/home/ann/.local/share"},
      {"relative/config", "relative", "/home/ann", "/home/ann/.config", "/home/ann/.local/share"},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"/x/config", std::nullopt, std::nullopt, "/x/config", std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv config("XDG_CONFIG_HOME", c.xdg_config), data("XDG_DATA_HOME", c.xdg_data),
        home("HOME", c.home);
    EXPECT_EQ(app_data_dir(), c.app_data) << c.xdg_config.value_or("(unset)");
    EXPECT_EQ(local_app_data_dir(), c.local_app_data) << c.xdg_data.value_or("(unset)");
  }
}

TEST(PrivateTempDir, is_made_private_under_the_runtime_folder) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  auto dir = private_temp_dir("Corvel PDF to send");
  ASSERT_TRUE(dir);
  EXPECT_EQ(*dir, runtime / "Corvel PDF to send");
  EXPECT_TRUE(fs::is_directory(*dir));
  EXPECT_EQ(mode_of(*dir), 0700u);
  // A second call finds the same folder.
  EXPECT_EQ(private_temp_dir("Corvel PDF to send"), dir);
}

TEST(PrivateTempDir, an_open_folder_of_ours_is_closed) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  // create_directory leaves the mode to the umask, so the mode is then set outright; otherwise the
  // folder might already be closed and the test would show nothing.
  fs::create_directory(runtime / "open");
  ::chmod((runtime / "open").c_str(), 0755);
  ASSERT_TRUE(private_temp_dir("open"));
  EXPECT_EQ(mode_of(runtime / "open"), 0700u);
}

TEST(PrivateTempDir, refuses_what_is_not_our_own_folder) {
  TempDir runtime;
  ScopedEnv env("XDG_RUNTIME_DIR", runtime.path().string());
  fs::create_directory(runtime / "elsewhere");
  fs::create_directory_symlink(runtime / "elsewhere", runtime / "link");
  ::chmod((runtime / "elsewhere").c_str(), 0755);
  write_text(runtime / "file", "x");
  // The link leads to a folder of our own, so a check that followed it would find the right owner
  // and accept it. The 0755 left on that folder shows that nothing was narrowed through the link
  // either.
  EXPECT_EQ(private_temp_dir("link"), std::nullopt);
  EXPECT_EQ(mode_of(runtime / "elsewhere"), 0755u);
  EXPECT_EQ(private_temp_dir("file"), std::nullopt);
  // The name has to be a single component. One that climbs with ".." would place the folder
  // outside the runtime folder.
  EXPECT_EQ(private_temp_dir("../escape"), std::nullopt);
  EXPECT_EQ(private_temp_dir(".."), std::nullopt);
  EXPECT_EQ(private_temp_dir(""), std::nullopt);
  if (::geteuid() == 0) {
    fs::create_directory(runtime / "theirs");
    ::chmod((runtime / "theirs").c_str(), 0700);
    ASSERT_EQ(::chown((runtime / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_EQ(private_temp_dir("theirs"), std::nullopt);
  }
}

// Another user makes every name we might take in the shared temporary folder first: the folder
// is still ours, private, and the same one each time.
TEST(PrivateTempDir, without_a_runtime_folder_another_user_cannot_take_it_first) {
  TempDir system_temp, home;
  ::chmod(system_temp.path().c_str(), 01777);
  const std::string uid = std::to_string(::geteuid());
  // These are the names another user could guess: the plain one and the one with our user id
  // added.
  const std::vector<std::string> taken = {"Corvel PDF to send", "Corvel PDF to send-" + uid};
  // Acting as another user takes root. Without it the names stay free, and the choice of folder is
  // still checked below.
  if (::geteuid() == 0) {
    ASSERT_TRUE(tests::on_thread_as(tests::kOtherUser, [&] {
      for (const std::string& name : taken)
        if (::mkdir((system_temp / name).c_str(), 0777) != 0) return false;
      return true;
    }));
  }
  struct Case {
    const char* name;
    std::optional<std::string> cache, home;
    std::optional<fs::path> expected;  // none: made anew in the system folder
  };
  // The rows follow the order of preference with no runtime folder: the named cache folder, the
  // one under the home, and last the shared temporary folder, where the name cannot be foretold.
  const Case cases[] = {
      {"the cache folder named", (home / "cache").native(), std::nullopt,
       home / "cache" / "Corvel PDF to send"},
      {"the home's cache folder", std::nullopt, home.path().native(),
       home / ".cache" / "Corvel PDF to send"},
      {"no home at all", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), tmp("TMPDIR", system_temp.path().string()),
        cache("XDG_CACHE_HOME", c.cache), home_env("HOME", c.home);
    auto dir = private_temp_dir("Corvel PDF to send");
    ASSERT_TRUE(dir);
    if (c.expected) {
      EXPECT_EQ(*dir, *c.expected);
    } else {
      EXPECT_EQ(dir->parent_path(), system_temp.path());
      // rfind limited to position 0 asks whether the name begins with this text. The rest must
      // differ from the user id, or the folder would be one of the names already taken.
      EXPECT_EQ(dir->filename().native().rfind("Corvel PDF to send-", 0), 0u);
      for (const std::string& name : taken) EXPECT_NE(dir->filename(), name);
    }
    // lstat describes the entry itself, so a link to a suitable folder would fail the directory
    // check here.
    struct stat st {};
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(mode_of(*dir), 0700u);
    // In the last row the name cannot be worked out a second time, so this shows that the first
    // folder is found again and not replaced by a new one.
    EXPECT_EQ(private_temp_dir("Corvel PDF to send"), dir) << "the same folder each time";
  }
  // A cache folder the user keeps open for others stays as it is.
  ::chmod((home / ".cache").c_str(), 0755);
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt), home_env("HOME", home.path().native()),
      cache("XDG_CACHE_HOME", std::nullopt);
  // The .cache folder was made by the second row above, and its mode was changed since. The name
  // is one not asked for before, so no earlier answer can be returned without looking at the
  // folder again.
  ASSERT_TRUE(private_temp_dir("Corvel PDF to Word"));
  EXPECT_EQ(mode_of(home / ".cache"), 0755u);
}

TEST(ProgramPath, names_this_test_program) {
  auto path = program_path();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  // Tied to the name of the test executable: renaming the build target breaks this check.
  EXPECT_EQ(path->filename(), "platform_tests");
}

TEST(CanonicalPath, resolves_links_and_dots_and_refuses_missing_files) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real" / "a.pdf", "x");
  fs::create_directory_symlink(dir / "real", dir / "link");
  auto canonical = canonical_path(dir / "link" / ".." / "link" / "a.pdf");
  ASSERT_TRUE(canonical);
  // The expected path is resolved as well, because the temporary folder may itself lie behind a
  // link.
  EXPECT_EQ(*canonical, fs::canonical(dir / "real" / "a.pdf"));
  EXPECT_EQ(canonical_path(dir / "missing.pdf"), std::nullopt);
}

TEST(SamePath, compares_component_by_component) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // Repeated slashes, "." parts and a slash at the end drop out, so "/home/./ann/a.pdf/." is the
  // three parts home, ann and a.pdf. A ".." is not resolved, since after a link it may lead
  // elsewhere than the text suggests. Letter case counts.
  const Case cases[] = {
      {"/home/ann/a.pdf", "/home/ann/a.pdf", true},
      {"/home/ann/", "/home/ann", true},
      {"/home//ann/a.pdf", "/home/ann/a.pdf", true},
      {"/home/./ann/a.pdf/.", "/home/ann/a.pdf", true},
      {"//home/ann", "/home/ann", true},
      {"/home/ann/a.pdf", "/home/ann/A.pdf", false},
      {"/home/ann/a.pdf", "/home/ann/a.pdf/b", false},
      {"/home/ann", "/home/annie", false},
      {"/home/ann/a.pdf", "home/ann/a.pdf", false},
      {"/home/ann/../ann/a.pdf", "/home/ann/a.pdf", false},
      // A backslash is a character of a name, as any other.
      {"/home/ann\\a.pdf", "/home/ann/a.pdf", false},
      {"/home/ann\\a.pdf", "/home/ann\\a.pdf", true},
      {"C:\\a.pdf", "c:\\a.pdf", false},
      {"", ".", true},
      {"", "/", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
    // The swapped order catches a comparison that stops at the end of one path: a.pdf against
    // a.pdf/b would then be equal one way round.
    EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " " << c.a;
    EXPECT_EQ(same_path(fs::path(c.a), fs::path(c.b)), c.same) << c.a << " " << c.b;
  }
}

TEST(MakePrivateFolder, makes_every_missing_folder_private_and_narrows_an_open_one) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  // All three levels are missing. Making them with the default mode would leave the upper ones as
  // open as the umask allows, so each is checked and not just the deepest.
  const fs::path deep = dir / "made" / "Corvel PDF" / "windows";
  ASSERT_FALSE(make_private_folder(deep));
  for (const fs::path& made : {dir / "made", dir / "made" / "Corvel PDF", deep})
    EXPECT_EQ(mode_of(made), 0700u) << made;
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "a folder above it is left as it was";

  fs::create_directory(dir / "open");
  ::chmod((dir / "open").c_str(), 02755);
  ASSERT_FALSE(make_private_folder(dir / "open"));
  // Only the bits for group and others are taken away: 02755 without 077 is 02700, and the
  // set-group-ID bit stays.
  EXPECT_EQ(mode_of(dir / "open"), 02700u);

  // A link to a folder elsewhere, as a user may keep the configuration.
  fs::create_directory(dir / "kept elsewhere");
  ::chmod((dir / "kept elsewhere").c_str(), 0777);
  // Here a link is followed and its target narrowed, unlike in private_temp_dir, which refuses a
  // link.
  fs::create_directory_symlink(dir / "kept elsewhere", dir / "link");
  ASSERT_FALSE(make_private_folder(dir / "link"));
  EXPECT_EQ(mode_of(dir / "kept elsewhere"), 0700u);

  write_text(dir / "file", "x");
  EXPECT_EQ(make_private_folder(dir / "file"), std::errc::not_a_directory);
  EXPECT_EQ(make_private_folder(dir / "file" / "below"), std::errc::not_a_directory);
  if (::geteuid() == 0) {
    fs::create_directory(dir / "theirs");
    ::chmod((dir / "theirs").c_str(), 0755);
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    // The call reports success although the mode stays 0755, so success alone does not promise the
    // caller a folder that is closed to others.
    EXPECT_FALSE(make_private_folder(dir / "theirs"));
    EXPECT_EQ(mode_of(dir / "theirs"), 0755u) << "another user's folder is theirs to open";
  }
}

// Dates the entry itself even when it is a link, so the old links in the test below are old in
// their own right. The function returns nothing because a fatal assertion needs that, and a
// failure here ends only this helper, not the test calling it.
void age(const fs::path& path, std::chrono::hours hours) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - hours.count() * 3600;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

TEST(RemoveStaleEntries, removes_old_entries_and_never_follows_links) {
  TempDir outside, temp;
  write_text(outside / "keep.pdf", "theirs");
  fs::create_directory(outside / "folder");
  write_text(outside / "folder" / "keep.pdf", "theirs");

  write_text(temp / "old.pdf", "x");
  write_text(temp / "new.pdf", "x");
  fs::create_directories(temp / "old-folder" / "inner");
  write_text(temp / "old-folder" / "inner" / "a.pdf", "x");
  fs::create_directory_symlink(outside / "folder", temp / "old-folder" / "inner" / "to-outside");
  fs::create_symlink(outside / "keep.pdf", temp / "old-link");
  fs::create_directory_symlink(outside / "folder", temp / "old-folder-link");
  // The dates are set last, because adding an entry to a folder renews the folder's change time.
  // What lies inside old-folder stays new: the date of the top entry decides for everything below
  // it. The 25 and 23 hours stand on either side of the limit.
  for (const char* name : {"old.pdf", "old-folder", "old-link", "old-folder-link"})
    age(temp / name, std::chrono::hours(25));
  age(temp / "new.pdf", std::chrono::hours(23));

  // Only top entries are counted: old-folder is one, although the folder, file and link inside it
  // go too.
  EXPECT_EQ(remove_stale_entries(temp.path()), 4u);
  EXPECT_EQ(entries_of(temp.path()), std::vector<std::string>{"new.pdf"});
  EXPECT_EQ(read_text(outside / "keep.pdf"), "theirs");
  EXPECT_EQ(read_text(outside / "folder" / "keep.pdf"), "theirs");
}

TEST(RemoveStaleEntries, a_linked_folder_is_not_cleaned) {
  TempDir outside, temp;
  write_text(outside / "keep.pdf", "theirs");
  // At 48 hours this file would be removed if the link were followed, so the count of 0 shows that
  // cleaning stops at a linked folder. A missing folder also counts as nothing removed.
  age(outside / "keep.pdf", std::chrono::hours(48));
  fs::create_directory_symlink(outside.path(), temp / "link");
  EXPECT_EQ(remove_stale_entries(temp / "link"), 0u);
  EXPECT_EQ(remove_stale_entries(temp / "missing"), 0u);
  EXPECT_TRUE(fs::exists(outside / "keep.pdf"));
}

}  // namespace
}  // namespace platform
