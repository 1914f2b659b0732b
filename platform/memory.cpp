/*
 * Fixes glibc malloc's limits, which also stops glibc adjusting its thresholds as it runs, and
 * trims its free memory on request.
 */
#include "platform/memory.hpp"

#include <malloc.h>

namespace platform {

void keep_freed_memory_for_reuse() {
  constexpr int kMegabyte = 1024 * 1024;
  mallopt(M_MMAP_THRESHOLD, 32 * kMegabyte);
  mallopt(M_TRIM_THRESHOLD, 64 * kMegabyte);
  mallopt(M_ARENA_MAX, 4);
}

void give_freed_memory_back() { malloc_trim(0); }

}  // namespace platform
