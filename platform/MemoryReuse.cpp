#include "platform/MemoryReuse.h"

// Any C library header says which library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/resource.h>
#endif

namespace zorvik {

void KeepFreedMemoryForReuse() noexcept {
#if defined(__GLIBC__)
  // Blocks up to 4 MiB (every buffer of a conversion) come from the heap and
  // go back to it, and the heap keeps up to 16 MiB free at its top; larger
  // blocks are still mapped and unmapped on their own.
  mallopt(M_MMAP_THRESHOLD, 4 << 20);
  mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

void HandLargeBlocksBack([[maybe_unused]] unsigned long Bytes) noexcept {
#if defined(__GLIBC__)
  mallopt(M_MMAP_THRESHOLD, static_cast<int>(Bytes));
  mallopt(M_TRIM_THRESHOLD, static_cast<int>(Bytes));
#endif
}

void ShareOneHeapUnderAddressLimit() noexcept {
#if defined(__GLIBC__)
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace zorvik
