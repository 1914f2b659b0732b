#pragma once

// Small helpers on file paths and names shared by the whole program.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace platform {

// The kinds of file the program opens, compared after ASCII lower-casing: PDFs, and the office
// documents and pictures that the server turns into PDFs.
inline constexpr std::array<std::string_view, 1> PDF_KINDS = {"pdf"};
// clang-format off
inline constexpr std::array<std::string_view, 15> OFFICE_KINDS = {
    "doc", "docx", "odt", "rtf", "txt", "xls", "xlsx", "ods", "csv", "ppt", "pptx", "odp",
    "numbers", "pages", "key"};
// clang-format on
inline constexpr std::array<std::string_view, 8> PICTURE_KINDS = {"png", "jpg",  "jpeg", "webp",
                                                                  "tif", "tiff", "bmp",  "gif"};

template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<std::string_view, A + B + C> joined_kinds(
    const std::array<std::string_view, A>& a, const std::array<std::string_view, B>& b,
    const std::array<std::string_view, C>& c) {
  std::array<std::string_view, A + B + C> all{};
  std::size_t i = 0;
  for (std::string_view kind : a) all[i++] = kind;
  for (std::string_view kind : b) all[i++] = kind;
  for (std::string_view kind : c) all[i++] = kind;
  return all;
}

inline constexpr auto OPENABLE_KINDS = joined_kinds(PDF_KINDS, OFFICE_KINDS, PICTURE_KINDS);

// Who may read a file that a write makes anew: the user's usual mode (0666 less the umask) for
// documents, or the owner only for the program's own settings, tokens and caches.
enum class NewFileAccess { usual, owner_only };

// Replaces `target` whole or leaves it as it was, and returns once the new contents are on the
// disk. The bytes go to a temporary file of a short, unique name in the target's folder, which
// is renamed over the target and deleted when anything fails. A symbolic link is followed: the
// link stays and the file it names is replaced. That file keeps its permissions; a new one gets
// `access`. A file this user may not write is refused (permission denied), never replaced, and
// so is a link `is_link_another_user_planted` names.
// Returns the operating system's error, empty on success; once the rename is done the write has
// succeeded, even when the folder cannot be synced after it.
std::error_code write_file_atomically(const std::filesystem::path& target,
                                      std::span<const std::uint8_t> bytes,
                                      NewFileAccess access = NewFileAccess::usual);
std::error_code write_file_atomically(const std::filesystem::path& target, std::string_view text,
                                      NewFileAccess access = NewFileAccess::usual);

// How long a partial copy that no save holds must have been left unchanged before it counts as
// left over: the gaps in which a running save holds no lock on it last far less.
inline constexpr std::chrono::seconds kLeftOverSaveAge{60};

// Removes the partial copies in `folder` that this user's saves killed midway left behind
// (hidden, and holding a possibly confidential document): this user's, that no running save
// holds and unchanged for `age`. Every atomic write does this in its folder first.
void remove_left_over_saves(const std::filesystem::path& folder,
                            std::chrono::seconds age = kLeftOverSaveAge);

// Whether `target` is, or leads through, a link of another user in a folder that everyone may
// write to and only owners may delete from (like /tmp), which the system's own rule would not
// follow either: it may point at any file of ours.
bool is_link_another_user_planted(const std::filesystem::path& target);

// Whether `target` (a link followed) is a file that exists and that this user may not write.
bool is_read_only_file(const std::filesystem::path& target);

// The whole content of a regular file; the operating system's message when it cannot be read.
// A folder, a device or a pipe is refused without waiting on it, and so is a file larger than
// `at_most` bytes, before more than that is read.
base::Result<base::Bytes> read_file(const std::filesystem::path& path,
                                    std::uint64_t at_most = UINT64_MAX);

// An advisory lock on a file, held until the object is dropped: one writer, or any number of
// readers, among the processes that take it.
class FileLock {
 public:
  // Waits at most `patience` for the lock on `path`; none when that passes or the file cannot be
  // opened. A writer's lock file is made (owner only) when missing; a reader's never is.
  static std::optional<FileLock> take(const std::filesystem::path& path, bool exclusive,
                                      std::chrono::milliseconds patience);
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The last component as text (invalid sequences become U+FFFD); empty for ".." or a root.
std::string file_name_of(const std::filesystem::path& path);

// The longest file name the file systems in use take, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// A name from outside (a server's, say) made safe to use as one file in a folder and to show:
// its last part after "/" or "\" as valid UTF-8, with control characters (NUL too) and the
// marks that reverse the reading order dropped, cut to kMaxFileNameBytes between code points
// and keeping its extension; the fallback when that leaves only spaces (any of Unicode's),
// "." or "..".
std::string one_file_name(std::string_view text, std::string_view fallback);

// `name` as one file directly inside `folder`, cleaned as `one_file_name` cleans it; a name
// that cleans to nothing gives the (equally cleaned) fallback. Never a path that leaves the
// folder, whatever either name holds.
std::filesystem::path file_in_folder(const std::filesystem::path& folder, std::string_view name,
                                     std::string_view fallback);

bool has_extension_in(std::span<const std::string_view> kinds, std::string_view path);

std::string with_pdf_extension(std::string_view name);

}  // namespace platform
