#include "platform/file_bytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

using tests::TempDir;
using tests::write_text;

// A few pages' worth of text that differs along its length.
std::string contents() {
  std::string text;
  for (int i = 0; text.size() < 5 * 4096 + 123; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

std::string text_of(const base::SharedBytes& bytes) { return std::string(base::as_text(*bytes)); }

TEST(ReadDocumentFile, a_large_file_is_read_in_place_and_a_small_one_copied) {
  TempDir dir;
  write_text(dir / "a.pdf", contents());
  auto mapped = read_document_file(dir / "a.pdf", 1);
  ASSERT_TRUE(mapped.ok()) << mapped.error();
  EXPECT_TRUE((*mapped)->lent());
  EXPECT_EQ(text_of(*mapped), contents());

  auto copied = read_document_file(dir / "a.pdf", contents().size() + 1);
  ASSERT_TRUE(copied.ok());
  EXPECT_FALSE((*copied)->lent());
  EXPECT_EQ(text_of(*copied), contents());

  EXPECT_FALSE(read_document_file(dir / "missing.pdf", 1).ok());
  EXPECT_FALSE(read_document_file(dir.path(), 1).ok());
}

// Another program changing the file waits until the pages are copied: the document keeps what
// it opened, and a file cut short cannot pull pages from under its readers.
TEST(ReadDocumentFile, a_mapped_file_changed_by_another_program_keeps_what_was_opened) {
  struct Case {
    const char* name;
    const char* command;  // {} is the file
  };
  const Case cases[] = {
      {"cut to nothing", "truncate -s 0 {}"},
      {"written over in place", "printf XXXXXXXX | dd of={} conv=notrunc status=none"},
      {"cut to one page", "truncate -s 4096 {}"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "a.pdf";
    write_text(path, contents());
    auto bytes = read_document_file(path, 1);
    ASSERT_TRUE(bytes.ok()) << c.name;
    ASSERT_TRUE((*bytes)->lent()) << c.name;
    std::string command = c.command;
    command.replace(command.find("{}"), 2, "'" + path.native() + "'");
    // A writer that does not wait (truncate opens without blocking) is told to try again
    // until the pages are copied.
    int status = -1;
    for (int attempt = 0; attempt < 500 && status != 0; ++attempt) {
      if (attempt > 0) ::usleep(10000);
      status = std::system((command + " 2>/dev/null").c_str());
    }
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_NE(tests::read_text(path), contents()) << c.name;
    EXPECT_EQ(text_of(*bytes), contents()) << c.name;
  }
}

TEST(ReadDocumentFile, a_file_open_for_writing_is_copied_and_a_rename_over_it_changes_nothing) {
  TempDir dir;
  const auto path = dir / "a.pdf";
  write_text(path, contents());
  {
    const int writer = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto bytes = read_document_file(path, 1);
    ::close(writer);
    ASSERT_TRUE(bytes.ok());
    EXPECT_FALSE((*bytes)->lent());
    EXPECT_EQ(text_of(*bytes), contents());
  }
  auto bytes = read_document_file(path, 1);
  ASSERT_TRUE(bytes.ok());
  ASSERT_TRUE((*bytes)->lent());
  // As a save replaces the file: a new one renamed over it.
  ASSERT_FALSE(write_file_atomically(path, std::string_view("saved anew")));
  EXPECT_EQ(tests::read_text(path), "saved anew");
  EXPECT_EQ(text_of(*bytes), contents());
}

}  // namespace
}  // namespace platform
