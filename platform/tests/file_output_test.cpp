/*
 * Checks atomic writing through a callback that gets a file descriptor, and mapping such a
 * descriptor for reading. The callback's error code decides the outcome: an empty one lets the new
 * content take the target's place, while the refusal tested here leaves the old file. Listing the
 * folder afterwards shows whether a temporary file stayed behind.
 */
#include "platform/file_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/tests/helpers.hpp"

namespace platform {
namespace {

using tests::entries_of;
using tests::read_text;
using tests::TempDir;
using tests::write_text;

// The span only borrows the text, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

TEST(WriteFileAtomicallyWith, a_write_started_over_and_read_back_leaves_only_the_last) {
  TempDir dir;
  write_text(dir / "a.pdf", "old");
  std::string seen;
  const std::error_code ec = write_file_atomically_with(dir / "a.pdf", [&](int fd) {
    if (auto e = write_to(fd, bytes_of("a first try that is longer"))) return e;
    // Emptying has to drop the 26 bytes and also bring writing back to the start. Otherwise "new"
    // would be read back with old text or zero bytes around it.
    if (auto e = empty_file(fd)) return e;
    if (auto e = write_to(fd, bytes_of("new"))) return e;
    auto mapped = MappedFile::map(fd);
    if (!mapped) return std::make_error_code(std::errc::io_error);
    // Copied out, since the mapping goes out of scope when the callback returns.
    seen = text_of(mapped->bytes());
    return std::error_code{};
  });
  ASSERT_FALSE(ec) << ec.message();
  EXPECT_EQ(seen, "new");
  EXPECT_EQ(read_text(dir / "a.pdf"), "new");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST(WriteFileAtomicallyWith, a_refusal_keeps_the_old_file_and_leaves_no_temporary) {
  TempDir dir;
  write_text(dir / "a.pdf", "old");
  const std::error_code ec = write_file_atomically_with(dir / "a.pdf", [&](int fd) {
    (void)write_to(fd, bytes_of("half"));
    return std::make_error_code(std::errc::operation_canceled);
  });
  EXPECT_EQ(ec, std::errc::operation_canceled);
  EXPECT_EQ(read_text(dir / "a.pdf"), "old");
  EXPECT_EQ(entries_of(dir.path()), std::vector<std::string>{"a.pdf"});
}

TEST(MappedFile, maps_a_file_and_an_empty_one) {
  TempDir dir;
  std::string whole;
  // Starts at 1, so the 0 expected below can only come from a mapping that succeeded.
  std::size_t empty_size = 1;
  const std::error_code ec = write_file_atomically_with(dir / "b", [&](int fd) {
    // mmap refuses a length of zero, so an empty file is a case of its own and must give an empty
    // span.
    if (auto empty = MappedFile::map(fd)) empty_size = empty->bytes().size();
    (void)write_to(fd, bytes_of("mapped"));
    auto mapped = MappedFile::map(fd);
    if (!mapped) return std::make_error_code(std::errc::io_error);
    // The bytes are read through the new object, so the mapping has to survive the move.
    MappedFile moved = std::move(*mapped);
    whole = text_of(moved.bytes());
    return std::error_code{};
  });
  ASSERT_FALSE(ec);
  EXPECT_EQ(empty_size, 0u);
  EXPECT_EQ(whole, "mapped");
  EXPECT_FALSE(MappedFile::map(-1).ok());
}

}  // namespace
}  // namespace platform
