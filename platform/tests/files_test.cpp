/*
 * Exercises saving, reading, locking and file-name helpers on real files in temporary folders.
 * Most saving tests follow one path: seed a folder, save, then compare the content, the mode and
 * the whole folder listing, since a temporary left behind shows up only in the listing. Failures
 * come from real conditions such as permission bits, a file size limit, link loops or a killed
 * child process, or from a FileSystemCalls subclass handed to the save as its last argument. State
 * that belongs to the whole process, such as the umask and the current folder, is put back within
 * the test that changes it. Root and ordinary users see different outcomes in places, so several
 * tests ask for the effective user first.
 */
#include "platform/files.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_output.hpp"
#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;
using tests::as_ordinary_user;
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
  // The current folder belongs to the whole process, so it is restored before the first assertion:
  // a failing ASSERT returns from the test at once and would leave later tests running in the
  // temporary folder.
  fs::current_path(before);
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(read_text(dir / "settings.txt"), "name=Ann\n");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"settings.txt"});
}

TEST(WriteFileAtomically, replaces_an_existing_file_and_keeps_its_mode_and_owner) {
  TempDir dir;
  // The old text is longer than the new one on purpose. Writing over it in place without cutting
  // it short would read back as "new contents that are longer".
  write_text(dir / "a.pdf", "old contents that are longer");
  ::chmod((dir / "a.pdf").c_str(), 0644);
  const bool root = ::geteuid() == 0;
  // Giving a file to another user takes root, so ownership is tested only then. A replacement
  // merely created by this process would belong to uid 0, which is how a lost owner would show.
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

// The umask is the process's own; it is set back at the end of the scope.
struct ScopedUmask {
  // umask() sets the new mask and returns the earlier one, so a single call both applies the mask
  // and saves what the destructor needs.
  explicit ScopedUmask(mode_t mask) : before(::umask(mask)) {}
  ~ScopedUmask() { ::umask(before); }
  mode_t before;
};

TEST(WriteFileAtomically, a_new_file_gets_the_usual_mode_unless_it_is_the_programs_own) {
  struct Case {
    mode_t umask;
    NewFileAccess access;
    mode_t expected;
  };
  // The usual mode is 0666 less the umask: 022 gives 0644, 002 gives 0664 and 077 gives 0600. The
  // owner_only rows must come out as 0600 even where the umask would let the group and others
  // read.
  const Case cases[] = {
      {022, NewFileAccess::usual, 0644},      {002, NewFileAccess::usual, 0664},
      {077, NewFileAccess::usual, 0600},      {022, NewFileAccess::owner_only, 0600},
      {002, NewFileAccess::owner_only, 0600},
  };
  for (const Case& c : cases) {
    TempDir dir;
    {
      ScopedUmask mask(c.umask);
      ASSERT_FALSE(write_file_atomically(dir / "new.txt", std::string_view("x"), c.access));
    }
    EXPECT_EQ(mode_of(dir / "new.txt"), c.expected) << std::oct << c.umask;
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"new.txt"});
  }
}

TEST(WriteFileAtomically, a_file_saved_over_keeps_its_mode_whatever_the_umask) {
  TempDir dir;
  write_text(dir / "shared.pdf", "old");
  ::chmod((dir / "shared.pdf").c_str(), 0664);
  // Both the mask and owner_only point to 0600 here, so a result of 0664 can only have been taken
  // from the file that was already there.
  ScopedUmask mask(077);
  ASSERT_FALSE(write_file_atomically(dir / "shared.pdf", std::string_view("new"),
                                     NewFileAccess::owner_only));
  EXPECT_EQ(mode_of(dir / "shared.pdf"), 0664u);
}

TEST(WriteFileAtomically, a_file_the_user_may_not_write_is_refused_and_kept) {
  // The folder is writable, so a rename alone would replace the file.
  TempDir dir;
  const fs::path folder = dir / "office";
  fs::create_directory(folder);
  write_text(folder / "Exhibit.pdf", "old");
  fs::create_symlink("Exhibit.pdf", folder / "link.pdf");
  // Root passes over permission bits, so the refusal can be seen only as an ordinary user. The
  // lambda folds its checks into one bool, and the content, mode and listing are examined after it
  // returns.
  const bool refused = as_ordinary_user(folder, [&] {
    ::chmod((folder / "Exhibit.pdf").c_str(), 0444);
    // A link is judged by the file it leads to, and a name that does not exist yet does not count
    // as read-only; otherwise a first save under a new name would look forbidden.
    const bool marked = is_read_only_file(folder / "Exhibit.pdf") &&
                        is_read_only_file(folder / "link.pdf") &&
                        !is_read_only_file(folder / "missing.pdf");
    return marked &&
           write_file_atomically(folder / "Exhibit.pdf", std::string_view("new")) ==
               std::errc::permission_denied &&
           write_file_atomically(folder / "link.pdf", std::string_view("new")) ==
               std::errc::permission_denied;
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(read_text(folder / "Exhibit.pdf"), "old");
  EXPECT_EQ(mode_of(folder / "Exhibit.pdf"), 0444u);
  EXPECT_EQ(entries_of(folder), (std::vector<std::string>{"Exhibit.pdf", "link.pdf"}));
}

TEST(WriteFileAtomically, missing_folder_fails_and_leaves_nothing) {
  TempDir dir;
  // A save does not make missing parent folders; the caller has to create them first and gets the
  // system's own reason if it did not.
  std::error_code ec = write_file_atomically(dir / "missing" / "a.txt", std::string_view("x"));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_TRUE(entries_of(dir.path()).empty());
}

TEST(WriteFileAtomically, read_only_folder_keeps_the_old_file_and_leaves_no_temporary) {
  TempDir dir;
  const fs::path locked = dir / "locked";
  fs::create_directory(locked);
  write_text(locked / "a.txt", "old");
  // Mode 0500 lets the folder be listed and entered but not changed, so no temporary can be made
  // in it. The file itself stays writable, so this also shows that the save does not fall back to
  // overwriting it in place. The folder is opened again afterwards so that its contents can be
  // removed.
  bool failed = as_ordinary_user(locked, [&] {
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
  std::error_code ec;
  {
    // The save asks for 65536 bytes where 1024 are allowed, so it fails with data already on disk
    // and a partial temporary to remove. The limit ends with this scope, before the checks run.
    // The string behind the view is a temporary that lives until the call returns.
    tests::ScopedFileSizeLimit limit(1024);
    ec = write_file_atomically(dir / "a.txt", std::string_view(std::string(64 * 1024, 'x')));
  }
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

// The real calls, each written down as it is made; `failing` makes the first call of that name
// fail as a full or broken disk would.
class RecordedCalls : public FileSystemCalls {
 public:
  // Only writes, syncs and renames are entered here. Opening the folder and closing descriptors
  // pass through unrecorded, so the expected lists leave them out.
  std::vector<std::string> made;
  // Used up by the first match: note() clears it, and later calls of the same name go through to
  // the real system.
  std::string failing;

  long write(int fd, const void* data, std::size_t size) override {
    // Small pieces, so that a write the writer does not finish shows.
    if (note("write")) return fail();
    // A system write may take fewer bytes than it was given. The 12 bytes of "new contents" need
    // at least four calls of 3, and a writer that ignored the returned count would save just
    // "new".
    return FileSystemCalls::write(fd, data, std::min<std::size_t>(size, 3));
  }
  int fsync(int fd) override {
    // Files and folders are synced by the same call, so they are told apart by the descriptor
    // open_folder() gave out. While no folder is open folder_ is -1, which no open file can have.
    if (note(fd == folder_ ? "fsync folder" : "fsync file")) return fail();
    return FileSystemCalls::fsync(fd);
  }
  int close(int fd) override {
    // Descriptor numbers are reused after a close. Were the old number kept, a file opened later
    // could receive it and have its sync noted as the folder's.
    if (fd == folder_) folder_ = -1;
    return FileSystemCalls::close(fd);
  }
  int rename(const char* from, const char* to) override {
    if (note("rename")) return fail();
    return FileSystemCalls::rename(from, to);
  }
  int open_folder(const char* path) override {
    folder_ = FileSystemCalls::open_folder(path);
    return folder_;
  }

 private:
  // Writes down the call; true when it is the one to fail.
  bool note(const std::string& call) {
    // A call is written down before it is made to fail, so in a failing case its name still
    // appears in the list, as the last step reached.
    if (made.empty() || made.back() != call) made.push_back(call);  // a run of writes is one
    if (call != failing) return false;
    failing.clear();
    return true;
  }
  static int fail() {
    // Callers of system calls read the reason from errno after a -1, so a faked failure has to set
    // both.
    errno = EIO;
    return -1;
  }
  int folder_ = -1;
};

TEST(WriteFileAtomically, data_reaches_the_disk_before_the_rename_and_the_rename_after_it) {
  struct Case {
    const char* failing;
    std::vector<std::string> made;
    const char* content;
  };
  // Each row gives the call to fail, the calls expected and the content left behind. The file is
  // synced before the rename because a crash could otherwise leave the final name on incomplete
  // data; the folder is synced after it because the new name is itself an entry that has to reach
  // the disk.
  const Case cases[] = {
      {"", {"write", "fsync file", "rename", "fsync folder"}, "new contents"},
      {"write", {"write"}, "old"},
      {"fsync file", {"write", "fsync file"}, "old"},
      {"rename", {"write", "fsync file", "rename"}, "old"},
      // Once renamed the file is saved; a folder that cannot be synced does not undo that.
      {"fsync folder", {"write", "fsync file", "rename", "fsync folder"}, "new contents"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    TempDir dir;
    write_text(dir / "a.txt", "old");
    RecordedCalls calls;
    calls.failing = c.failing;
    const std::string_view text = "new contents";
    const auto ec = write_file_atomically(
        dir / "a.txt", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        NewFileAccess::usual, calls);
    // Comparing with std::string compares the text; two plain character pointers would compare
    // addresses. An error is expected for a failed write, file sync or rename, which are the
    // failures that come before the new file is in place.
    EXPECT_EQ(bool(ec), c.failing != std::string() && c.failing != std::string("fsync folder"));
    EXPECT_EQ(calls.made, c.made);
    EXPECT_EQ(read_text(dir / "a.txt"), c.content);
    EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.txt"});
  }
}

TEST(WriteFileAtomically, a_name_as_long_as_a_name_can_be_is_replaced_in_place) {
  TempDir dir;
  // Linux file systems commonly allow 255 bytes in a name, which leaves 5 here. A temporary named
  // by adding ".saving", 7 bytes, to the target's name would not fit, so its name must not grow
  // with the target's.
  const std::string name = std::string(246, 'n') + ".pdf";  // 250 bytes
  write_text(dir / name, "old");
  ASSERT_FALSE(write_file_atomically(dir / name, std::string_view("new")));
  EXPECT_EQ(read_text(dir / name), "new");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{name});
}

TEST(WriteFileAtomically, a_temporary_file_that_looks_left_over_is_not_touched) {
  // Another write in the same folder may be using it.
  TempDir dir;
  // This is the name a scheme built from the target's own name would pick. A save that reused or
  // cleared it would destroy the text checked below.
  write_text(dir / ".a.txt.saving", "someone else's");
  ASSERT_FALSE(write_file_atomically(dir / "a.txt", std::string_view("new")));
  EXPECT_EQ(read_text(dir / "a.txt"), "new");
  EXPECT_EQ(read_text(dir / ".a.txt.saving"), "someone else's");
  EXPECT_EQ(entries_of(dir.path()), (std::vector<std::string>{".a.txt.saving", "a.txt"}));
}

// Sets a file's last change `ago` back, as time passing would.
void age_file(const fs::path& path, std::chrono::seconds ago) {
  // The two entries are the access time and the change time, both set to the same moment. The
  // no-follow flag given to the call dates a link itself and not its target, which the case with a
  // link among the partial copies needs.
  const timespec when[2] = {{std::time(nullptr) - ago.count(), 0},
                            {std::time(nullptr) - ago.count(), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), when, AT_SYMLINK_NOFOLLOW);
}

// A save killed midway: its process starts writing the partial copy and is killed while it still
// writes. The partial copy stays only until the next write or open in that folder, and only once
// no save can still be running on it.
TEST(WriteFileAtomically, the_partial_copy_a_killed_save_left_goes_with_the_next_write) {
  // The test forks, so it runs in a program started afresh for it alone.
  const auto kill_a_save = [] {
    // A forked child has only the thread that called fork. A lock held by another thread at that
    // moment would stay locked in the child forever, so the process must have a single thread
    // here.
    ASSERT_EQ(tests::threads_running(), 1);
    TempDir dir;
    write_text(dir / "Will.pdf", "old");
    // The child sends one byte once the partial content is written, and the parent blocks on
    // reading it. Without this the parent could look, or kill, before there is a partial copy at
    // all.
    int told[2];
    ASSERT_EQ(::pipe(told), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      (void)write_file_atomically_with(dir / "Will.pdf", [&](int fd) {
        (void)write_to(fd, std::span(reinterpret_cast<const std::uint8_t*>("confidential"), 12));
        (void)!::write(told[1], "w", 1);
        // A handled signal makes pause() return, hence the loop. The child never leaves this
        // callback, so its save is never finished; the return after the loop only gives the lambda
        // its result type.
        for (;;) ::pause();
        return std::error_code{};
      });
      ::_exit(0);
    }
    char what = 0;
    ASSERT_EQ(::read(told[0], &what, 1), 1);
    // The temporary's name is not known beforehand, so it is found as whatever is in the folder
    // besides the document.
    const auto partial = [&] {
      std::vector<std::string> names = entries_of(dir.path());
      std::erase(names, "Will.pdf");
      return names;
    };
    ASSERT_EQ(partial().size(), 1u);
    const fs::path copy = dir / partial()[0];
    // Two hours is well past the age at which a partial copy may go, so age cannot be what
    // protects this one: it has to be recognised as belonging to a process that still runs.
    age_file(copy, std::chrono::hours(2));
    remove_left_over_saves(dir.path());
    EXPECT_EQ(partial().size(), 1u) << "its save is still running, unchanged for long or not";

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(told[0]);
    ::close(told[1]);
    EXPECT_EQ(read_text(copy), "confidential") << "left behind by the kill";
    age_file(copy, std::chrono::hours(2));
    // The save goes to a different document, which shows that the clean-up covers the folder and
    // not just leftovers of the same target. The listing helper drops only the first document, so
    // the new one is expected in it.
    ASSERT_FALSE(write_file_atomically(dir / "Other.pdf", std::string_view("x")));
    EXPECT_EQ(partial(), std::vector<std::string>{"Other.pdf"});
    EXPECT_EQ(read_text(dir / "Will.pdf"), "old");
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Failures recorded in the separate process do not reach this one by themselves. A failed ASSERT
  // only leaves the lambda, so HasFailure() is turned into exit code 1, and the parent accepts
  // nothing but 0.
  EXPECT_EXIT(
      {
        kill_a_save();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(WriteFileAtomically, only_this_users_left_over_partial_copies_are_removed) {
  struct Case {
    const char* name;
    std::string file;
    std::chrono::seconds age;
    bool removed;
  };
  using std::chrono::seconds;
  // A name qualifies with the fixed prefix, exactly eight letters or digits and the ending, with
  // nothing after it; "abc" is too short and "Ab3dE-9h" has the length but contains a dash. The
  // ages lie on both sides of the limit: 50 seconds is kept, 120 is removed.
  const Case cases[] = {
      {"left over for two minutes", ".corvel-Ab3dEf9h.saving", seconds(120), true},
      {"left over a day ago", ".corvel-00000000.saving", seconds(86400), true},
      {"changed just now: a save may be starting", ".corvel-Zz9yX8w7.saving", seconds(0), false},
      {"not quite a minute old", ".corvel-Zz9yX8w6.saving", seconds(50), false},
      {"another program's name for a partial copy", ".Will.pdf.saving", seconds(120), false},
      {"too short a name", ".corvel-abc.saving", seconds(120), false},
      {"a name that goes on", ".corvel-Ab3dEf9h.saving.bak", seconds(120), false},
      {"not letters or digits", ".corvel-Ab3dE-9h.saving", seconds(120), false},
  };
  TempDir dir;
  for (const Case& c : cases) {
    write_text(dir / c.file, "partial");
    // Aging comes after writing, because writing sets the change time back to now.
    age_file(dir / c.file, c.age);
  }
  // One a save of ours still holds, one of another user, and a link of that name.
  const fs::path held = dir / ".corvel-HeLd0001.saving";
  write_text(held, "partial");
  age_file(held, seconds(3600));
  // A flock lock belongs to the opened file, not to the process, so a second open in this same
  // process conflicts with it. That lets the test itself stand in for a running save; reading
  // access is enough to take even an exclusive lock.
  const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  const fs::path theirs = dir / ".corvel-Th3irs01.saving";
  write_text(theirs, "partial");
  age_file(theirs, seconds(3600));
  // Without root the file cannot be given away and stays ours. It is then an ordinary leftover and
  // is expected to be removed, which is why the check below compares with this flag.
  const bool other_user = ::geteuid() == 0;
  if (other_user) ASSERT_EQ(::chown(theirs.c_str(), tests::kOtherUser, tests::kOtherUser), 0);
  write_text(dir / "kept.pdf", "ours");
  // The link has a qualifying name and is dated an hour back by itself, so only its being a link
  // can save it. Its target is checked too, in case the clean-up reached through it.
  fs::create_symlink(dir / "kept.pdf", dir / ".corvel-L1nk0001.saving");
  age_file(dir / ".corvel-L1nk0001.saving", seconds(3600));

  ASSERT_FALSE(write_file_atomically(dir / "new.pdf", std::string_view("x")));
  for (const Case& c : cases) EXPECT_EQ(!fs::exists(dir / c.file), c.removed) << c.name;
  EXPECT_TRUE(fs::exists(held)) << "a running save's";
  EXPECT_EQ(fs::exists(theirs), other_user) << "another user's";
  EXPECT_TRUE(fs::is_symlink(dir / ".corvel-L1nk0001.saving"));
  EXPECT_EQ(read_text(dir / "kept.pdf"), "ours");
  ::close(holder);
  // Closing the holder's descriptor let the lock go, and the file is still an hour old, so nothing
  // protects it any longer.
  remove_left_over_saves(dir.path());
  EXPECT_FALSE(fs::exists(held)) << "once its save is gone";
}

TEST(WriteFileAtomically, a_folder_that_cannot_be_synced_after_the_rename_is_no_failure) {
  // Without read permission the folder cannot be opened to sync it, while files can still be
  // made and renamed in it.
  TempDir dir;
  const fs::path folder = dir / "write-only";
  fs::create_directory(folder);
  write_text(folder / "a.txt", "old");
  // Root could open the folder in spite of its mode, so an ordinary user is needed to make the
  // sync impossible. The read permission is given back afterwards because listing the folder needs
  // it.
  const bool failed = as_ordinary_user(folder, [&] {
    ::chmod(folder.c_str(), 0300);
    return bool(write_file_atomically(folder / "a.txt", std::string_view("new")));
  });
  ::chmod(folder.c_str(), 0700);
  EXPECT_FALSE(failed);
  EXPECT_EQ(read_text(folder / "a.txt"), "new");
  EXPECT_EQ(entries_of(folder), std::vector<std::string>{"a.txt"});
}

TEST(WriteFileAtomically, a_symbolic_link_stays_and_its_target_is_replaced) {
  TempDir dir;
  fs::create_directory(dir / "real");
  write_text(dir / "real" / "doc.pdf", "old");
  ::chmod((dir / "real" / "doc.pdf").c_str(), 0640);
  fs::create_symlink("real/doc.pdf", dir / "link.pdf");
  // Two links in a row, both with relative texts that count from the folder of the link. Stopping
  // after one step would replace link.pdf itself with a regular file.
  fs::create_symlink("link.pdf", dir / "link-to-link.pdf");

  ASSERT_FALSE(write_file_atomically(dir / "link-to-link.pdf", std::string_view("new")));
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  EXPECT_TRUE(fs::is_symlink(dir / "link-to-link.pdf"));
  EXPECT_EQ(read_text(dir / "real" / "doc.pdf"), "new");
  EXPECT_EQ(mode_of(dir / "real" / "doc.pdf"), 0640u);
  EXPECT_EQ(entries_of(dir / "real"), std::vector<std::string>{"doc.pdf"});
}

// Another user plants a link to one of our private files where we might save: in a shared
// folder like /tmp only a link of ours or of the folder's owner is followed, as the system's
// own rule for path walks has it; elsewhere any link is.
TEST(WriteFileAtomically, a_link_another_user_planted_in_a_shared_folder_is_not_followed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to play another user";
  struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    uid_t link_owner;
    bool followed;
  };
  const uid_t us = ::geteuid();
  const uid_t them = tests::kOtherUser;
  // The first row is the refused one: sticky, writable by anyone, and a link owned by neither us
  // nor the folder's owner. Each later row changes exactly one of its fields, so every part of the
  // condition is shown to matter: the link's owner, the folder's owner, the sticky bit and the
  // write bit for others.
  const Case cases[] = {
      {"theirs in a sticky folder anyone may write to", 01777, us, them, false},
      {"ours in a sticky folder anyone may write to", 01777, us, us, true},
      {"the folder owner's in its sticky folder", 01777, them, them, true},
      {"theirs in a folder anyone may write to, not sticky", 0777, us, them, true},
      {"theirs in a sticky folder only its owner writes to", 01755, us, them, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ::chmod(dir.path().c_str(), 0711);  // the way to the shared folder, as to /tmp
    fs::create_directory(dir / "private");
    ::chmod((dir / "private").c_str(), 0700);
    const fs::path victim = dir / "private" / "will.pdf";
    write_text(victim, "private");
    ::chmod(victim.c_str(), 0600);
    const fs::path shared = dir / "shared";
    fs::create_directory(shared);
    ASSERT_EQ(::chown(shared.c_str(), c.folder_owner, c.folder_owner), 0);
    ASSERT_EQ(::chmod(shared.c_str(), c.folder_mode), 0);
    const fs::path link = shared / "Report.pdf";
    // The other user makes it where it may; elsewhere it is given to them.
    if (c.link_owner == them && (c.folder_mode & 0002)) {
      ASSERT_TRUE(
          tests::on_thread_as(them, [&] { return ::symlink(victim.c_str(), link.c_str()) == 0; }));
    } else {
      fs::create_symlink(victim, link);
      // lchown changes the link itself. Plain chown would follow it and give the private file to
      // the other user.
      ASSERT_EQ(::lchown(link.c_str(), c.link_owner, c.link_owner), 0);
    }
    // Through a link of ours to theirs, too.
    fs::create_symlink(link, dir / "mine.pdf");

    EXPECT_EQ(is_link_another_user_planted(link), !c.followed);
    EXPECT_EQ(is_link_another_user_planted(dir / "mine.pdf"), !c.followed);
    // Where the link is followed the private file is replaced twice, once by each route. Where it
    // is not, both attempts must leave it as it was, so one content check after the loop covers
    // them.
    for (const fs::path& target : {link, dir / "mine.pdf"}) {
      const std::error_code ec = write_file_atomically(target, std::string_view("%PDF new"));
      EXPECT_EQ(!ec, c.followed) << target << ": " << ec.message();
      if (!c.followed) {
        EXPECT_EQ(ec, std::errc::permission_denied) << target;
      }
    }
    EXPECT_EQ(read_text(victim), c.followed ? "%PDF new" : "private");
    EXPECT_EQ(fs::read_symlink(link), victim) << "the link itself stays as it was";
    EXPECT_EQ(entries_of(shared), std::vector<std::string>{"Report.pdf"});
    EXPECT_EQ(entries_of(dir / "private"), std::vector<std::string>{"will.pdf"});
  }
}

TEST(WriteFileAtomically, a_dangling_link_creates_its_target) {
  TempDir dir;
  // The link's text is relative and counts from the link's folder, not from the current one, so
  // the new file has to appear beside the link.
  fs::create_symlink("made.txt", dir / "link.txt");
  ASSERT_FALSE(write_file_atomically(dir / "link.txt", std::string_view("x")));
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(read_text(dir / "made.txt"), "x");
}

TEST(WriteFileAtomically, a_link_loop_fails) {
  TempDir dir;
  // Each link leads to the other and no real file exists, so following them has to end with an
  // error after a bounded number of steps.
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  EXPECT_EQ(write_file_atomically(dir / "a", std::string_view("x")),
            std::errc::too_many_symbolic_link_levels);
}

TEST(ReadFile, gives_the_whole_file_or_the_reason) {
  TempDir dir;
  std::string big(200 * 1024, '\0');
  // As 7 is odd, i * 7 runs through all 256 byte values before repeating, zero bytes included.
  // Stopping at a zero or translating line ends would change the 204800 bytes compared below.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  write_text(dir / "big.bin", big);
  write_text(dir / "empty.txt", "");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);

  auto read = read_file(dir / "big.bin");
  ASSERT_TRUE(read);
  EXPECT_EQ(base::as_text(*read), big);
  read = read_file(dir / "empty.txt");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->empty());

  const std::pair<fs::path, std::errc> refused[] = {
      {dir / "missing.pdf", std::errc::no_such_file_or_directory},
      {dir / "folder", std::errc::is_a_directory},
      {dir / "pipe", std::errc::invalid_argument},  // nobody writes it: no wait
  };
  for (const auto& [path, reason] : refused) {
    read = read_file(path);
    ASSERT_FALSE(read) << path;
    // The error is carried as text, so the expected reason is turned into its message before
    // comparing.
    EXPECT_EQ(read.error(), std::make_error_code(reason).message()) << path;
  }
}

TEST(FileLock, one_writer_or_many_readers) {
  TempDir dir;
  const fs::path path = dir / "settings.lock";
  constexpr std::chrono::milliseconds brief{50};
  // The order matters: this has to run while no lock file exists. The writer further down creates
  // it, and only then can a reader succeed.
  EXPECT_FALSE(FileLock::take(path, false, brief)) << "a reader makes no lock file";
  EXPECT_FALSE(fs::exists(path));

  auto writer = FileLock::take(path, true, brief);
  ASSERT_TRUE(writer);
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_FALSE(FileLock::take(path, true, brief));
  EXPECT_FALSE(FileLock::take(path, false, brief));
  writer.reset();

  auto reader = FileLock::take(path, false, brief);
  ASSERT_TRUE(reader);
  // This second reader is a temporary and lets go at the end of the statement, so the writer
  // refused on the next line is held off by the first reader alone.
  EXPECT_TRUE(FileLock::take(path, false, brief));
  EXPECT_FALSE(FileLock::take(path, true, brief));
  // Resetting the moved-from lock runs its destructor, which must not release what now belongs to
  // the new object.
  FileLock moved = std::move(*reader);
  reader.reset();
  EXPECT_FALSE(FileLock::take(path, true, brief)) << "the moved lock still holds";
}

TEST(FileLock, a_writer_waits_for_the_lock_to_be_let_go) {
  TempDir dir;
  auto first = FileLock::take(dir / "lock", true, std::chrono::milliseconds(50));
  ASSERT_TRUE(first);
  // The lock goes after about 100 ms while the writer may wait 10 seconds, so the wait must end by
  // getting the lock, with ample room for a slow machine. The thread uses `first` by reference and
  // must be joined before it goes away; a fatal assertion in between would return with the thread
  // unjoined and end the program.
  std::thread letting_go([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.reset();
  });
  EXPECT_TRUE(FileLock::take(dir / "lock", true, std::chrono::seconds(10)));
  letting_go.join();
}

TEST(HasExtensionIn, openable_kinds) {
  struct Case {
    std::string_view path;
    bool openable;
  };
  // Only the last dot of the last component counts: "archive.tar.gz" is judged by "gz", and a dot
  // in a folder's name gives the file none. A leading dot starts a hidden name, not an extension.
  // Letter case is ignored, and bytes outside ASCII or not valid text simply match no kind.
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
  // Another extension is kept and added to, not replaced. ".pdf" is a hidden name without an
  // extension, as in the table of openable kinds, so it too gets one.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Brief", "Brief.pdf"},   {"Brief.PDF", "Brief.PDF"}, {"Brief.docx", "Brief.docx.pdf"},
      {"Brief.", "Brief..pdf"}, {".pdf", ".pdf.pdf"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(with_pdf_extension(name), expected) << name;
}

TEST(FileNameOf, last_component_as_text) {
  // A path that ends in a separator or in ".." names no file and gives an empty text. Bytes that
  // are not valid UTF-8 become the replacement character, EF BF BD; the two bytes of a cut
  // three-byte sequence become one such character, not two.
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
