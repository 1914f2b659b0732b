#pragma once

// Room for a large buffer that is about to be filled whole, such as a file read into memory.
// Filling fresh memory page by page costs a fault for every 4 KiB, which on some machines takes
// longer than copying the bytes; asking for huge pages first cuts the faults by up to 512 times.
// Only a hint: where it is not taken, or not known, nothing changes.

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "base/bytes.hpp"

namespace base {

inline void reserve_large(Bytes& bytes, std::size_t size) {
  bytes.reserve(size);
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (start + bytes.capacity()) & ~(kHuge - 1);
  if (bytes.empty() && to > from)
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace base
