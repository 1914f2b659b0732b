#include "platform/files.hpp"

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using tests::entries_of;
using tests::mode_of;
using tests::read_text;
using tests::TempDir;
using tests::write_text;

TEST(WriteFileAtomically, bare_file_name_is_written_in_the_current_folder) {
  TempDir dir;
  fs::path before = fs::current_path();
  fs::current_path(dir.path());
  std::error_code ec = write_file_atomically("settings.txt", std::string_view("name=Ann\n"));
  fs::current_path(before);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(read_text(dir / "settings.txt"), "name=Ann\n");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"settings.txt"});
}

TEST(WriteFileAtomically, replaces_an_existing_file_and_keeps_its_mode_and_owner) {
  TempDir dir;
  write_text(dir / "a.pdf", "old contents that are longer");
  ::chmod((dir / "a.pdf").c_str(), 0644);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown((dir / "a.pdf").c_str(), 65534, 65534), 0);
  }
  ASSERT_FALSE(write_file_atomically(dir / "a.pdf", std::string_view("new")));
  EXPECT_EQ(read_text(dir / "a.pdf"), "new");
  EXPECT_EQ(mode_of(dir / "a.pdf"), 0644u);
  struct stat st {};
  ::stat((dir / "a.pdf").c_str(), &st);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST(WriteFileAtomically, a_new_file_is_private) {
  TempDir dir;
  ASSERT_FALSE(write_file_atomically(dir / "new.txt", std::string_view("x")));
  EXPECT_EQ(mode_of(dir / "new.txt"), 0600u);
}

TEST(WriteFileAtomically, missing_folder_fails_and_leaves_nothing) {
  TempDir dir;
  std::error_code ec = write_file_atomically(dir / "missing" / "a.txt", std::string_view("x"));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

// Runs `write` in a child process as the user "nobody" when we are root, for whom no folder is
// read-only; returns whether the write reported an error.
bool write_fails_as_ordinary_user(const fs::path& owned_by_writer, std::function<bool()> write) {
  if (::geteuid() != 0) return write();
  for (fs::path p = owned_by_writer; p != p.parent_path() && p != "/tmp"; p = p.parent_path())
    if (::chown(p.c_str(), 65534, 65534) != 0) return false;
  pid_t pid = ::fork();
  if (pid == 0) {
    bool failed = ::setgid(65534) == 0 && ::setuid(65534) == 0 && write();
    ::_exit(failed ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(WriteFileAtomically, read_only_folder_keeps_the_old_file_and_leaves_no_temporary) {
  TempDir dir;
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  write_text(locked / "a.txt", "old");
  bool failed = write_fails_as_ordinary_user(locked, [&] {
    ::chmod(locked.c_str(), 0500);
    return bool(write_file_atomically(locked / "a.txt", std::string_view("new")));
  });
  ::chmod(locked.c_str(), 0700);
  EXPECT_TRUE(failed);
  EXPECT_EQ(read_text(locked / "a.txt"), "old");
  EXPECT_EQ(entries_of(locked), std::vector<std::string>{"a.txt"});
}

TEST(WriteFileAtomically, failed_write_keeps_the_old_file_and_removes_the_temporary) {
  TempDir dir;
  write_text(dir / "a.txt", "old");
  // A file-size limit makes the write itself fail, even for root.
  rlimit before{};
  ::getrlimit(RLIMIT_FSIZE, &before);
  auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  std::string big(64 * 1024, 'x');
  std::error_code ec = write_file_atomically(dir / "a.txt", std::string_view(big));
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(ec, std::errc::file_too_large);
  EXPECT_EQ(read_text(dir / "a.txt"), "old");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(WriteFileAtomically, failed_rename_removes_the_temporary) {
  TempDir dir;
  // A folder with something in it cannot be replaced by a file.
  fs::create_directories(dir / "target" / "inside");
  std::error_code ec = write_file_atomically(dir / "target", std::string_view("x"));
  EXPECT_TRUE(ec);
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"target"});
}

TEST(WriteFileAtomically, stale_temporary_file_is_replaced) {
  TempDir dir;
  write_text(dir / ".a.txt.saving", "left over from a crash, and long");
  ASSERT_FALSE(write_file_atomically(dir / "a.txt", std::string_view("new")));
  EXPECT_EQ(read_text(dir / "a.txt"), "new");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST(WriteFileAtomically, a_symbolic_link_stays_and_its_target_is_replaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real" / "doc.pdf", "old");
  ::chmod((dir / "real" / "doc.pdf").c_str(), 0640);
  fs::create_symlink("real/doc.pdf", dir / "link.pdf");
  fs::create_symlink("link.pdf", dir / "link-to-link.pdf");

  ASSERT_FALSE(write_file_atomically(dir / "link-to-link.pdf", std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.pdf"));
  EXPECT_EQ(read_text(dir / "real" / "doc.pdf"), "new");
  EXPECT_EQ(mode_of(dir / "real" / "doc.pdf"), 0640u);
  EXPECT_EQ(entries_of(dir / "real"), std::vector<std::string>{"doc.pdf"});
}

TEST(WriteFileAtomically, a_dangling_link_creates_its_target) {
  TempDir dir;
  fs::create_symlink("made.txt", dir / "link.txt");
  ASSERT_FALSE(write_file_atomically(dir / "link.txt", std::string_view("x")));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_text(dir / "made.txt"), "x");
}

TEST(WriteFileAtomically, a_link_loop_fails) {
  TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  EXPECT_EQ(write_file_atomically(dir / "a", std::string_view("x")),
            std::errc::too_many_symbolic_link_levels);
}

TEST(HasExtensionIn, openable_kinds) {
  struct Case {
    std::string_view path;
    bool openable;
  };
  const Case cases[] = {
      {"Scan.JPEG", true},
      {"notes.Txt", true},
      {"/home/ann/Brief.pdf", true},
      {"archive.tar.gz", false},
      {".pdf", false},
      {"report.", false},
      {"report", false},
      {"..", false},
      {"/home/ann/", false},
      {"/home/ann.pdf/letter", false},
      // On Linux the backslashes are part of one file name; its extension still counts.
      {"C:\\docs\\letter.docx", true},
      {"drawing.P\xC3\x89G", false},
      {"broken.pd\xFF", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(has_extension_in(OPENABLE_KINDS, c.path), c.openable) << c.path;
}

TEST(WithPdfExtension, adds_the_extension_only_when_missing) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Brief", "Brief.pdf"},   {"Brief.PDF", "Brief.PDF"}, {"Brief.docx", "Brief.docx.pdf"},
      {"Brief.", "Brief..pdf"}, {".pdf", ".pdf.pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(with_pdf_extension(name), expected) << name;
}

TEST(FileNameOf, last_component_as_text) {
  const std::pair<fs::path, std::string> cases[] = {
      {"/home/ann/Brief.pdf", "Brief.pdf"},
      {"Brief.pdf", "Brief.pdf"},
      {"C:\\docs\\Brief.pdf", "C:\\docs\\Brief.pdf"},
      {"/home/ann/..", ""},
      {"/", ""},
      {"/home/ann/", ""},
      {"/tmp/bad\xFF"
       "name.pdf",
       "bad\xEF\xBF\xBDname.pdf"},
      {"/tmp/cut\xE2\x82", "cut\xEF\xBF\xBD"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(file_name_of(path), expected) << path;
}

}  // namespace
}  // namespace platform
