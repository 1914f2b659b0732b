#pragma once

// Writing a large file as it is made: the atomic replacement of `write_file_atomically` fed
// piece by piece, and a written file read back through a mapping instead of a copy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <system_error>

#include "base/result.hpp"
#include "platform/files.hpp"

namespace platform {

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
