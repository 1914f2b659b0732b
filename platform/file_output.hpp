#pragma once

// Writing a large file as it is made: the atomic replacement of `write_file_atomically` fed
// piece by piece, and a written file read back through a mapping instead of a copy.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

#include "base/result.hpp"
#include "platform/files.hpp"

namespace platform {

// The system calls by which an atomic write puts its bytes on the disk, behind one seam so that
// a test can see their order (the data must be on the disk before the rename makes it the file)
// or make one fail. Each does what the system call of its name does.
class FileSystemCalls {
 public:
  virtual ~FileSystemCalls() = default;
  virtual long write(int fd, const void* data, std::size_t size);
  virtual int fsync(int fd);
  virtual int close(int fd);
  virtual int rename(const char* from, const char* to);
  // Opens a folder for reading, to sync it.
  virtual int open_folder(const char* path);
};

// The calls as the system makes them.
FileSystemCalls& system_file_calls();

// `write_file_atomically` through `calls`.
std::error_code write_file_atomically(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes, NewFileAccess access,
                                      FileSystemCalls& calls);

// `write_file_atomically`, with the contents written by `produce` into the temporary file (empty,
// open for reading and writing) as they are made, so a large file need not be held in memory first.
// `produce` may start over and read back what it wrote; its error leaves the target as it was.
std::error_code write_file_atomically_with(const std::filesystem::path& target,
                                           const std::function<std::error_code(int fd)>& produce,
                                           NewFileAccess access = NewFileAccess::usual);

// Writes all of `bytes` at the file's offset, through short writes and interruptions.
std::error_code write_to(int fd, std::span<const std::uint8_t> bytes);
// Cuts an open file to nothing and puts its offset at the start, for writing it again.
std::error_code empty_file(int fd);
// A new empty file in `folder`, open for reading and writing, that has no name: it is gone once
// closed, however the program ends. -1 with errno set when none can be made there.
int open_unnamed_file(const std::filesystem::path& folder);
// Reads up to `into.size()` bytes from `offset` into `into`, through short reads and
// interruptions; `got` is fewer only at the end of the file.
std::error_code read_from(int fd, std::uint64_t offset, std::span<std::uint8_t> into,
                          std::size_t& got);

// An open file's bytes, mapped for reading rather than copied; empty for an empty file.
class MappedFile {
 public:
  static base::Result<MappedFile> map(int fd);
  ~MappedFile();
  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

 private:
  MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace platform
