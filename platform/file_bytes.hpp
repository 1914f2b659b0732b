#pragma once

// A document's bytes read from its file. A large file on one of the computer's own disks is
// read in place through a mapping, so that only the parts that are read take memory; any other
// file is copied whole, as `read_file` does.
//
// A mapping shows the file as it is now: another program writing into it would change the
// document under its readers, and one cutting it short would stop the program at the next read
// past the cut. So a file stays mapped only while a read lease on it is held: before another
// program may open it for writing or cut it, the system tells us and waits, and every page is
// first copied into memory of our own, after which the document keeps what it opened whatever
// happens to the file. A file that some program holds open for writing is copied at once. Our
// own saves rename a new file over the old one, which leaves the mapped file as it was.
// Removable, network and user-space file systems are always copied: they may go away under a
// mapping or lend no leases.

#include <cstdint>
#include <filesystem>

#include "base/bytes.hpp"
#include "base/result.hpp"

namespace platform {

// Below this size a copy costs less than the mapping and the lease.
inline constexpr std::uint64_t kMapFilesFrom = std::uint64_t{1} << 20;

// The whole content of a regular file, lent by a mapping from `map_from` bytes on where that is
// safe (see above); the operating system's message when it cannot be read.
base::Result<base::SharedBytes> read_document_file(const std::filesystem::path& path,
                                                   std::uint64_t map_from = kMapFilesFrom);

}  // namespace platform
