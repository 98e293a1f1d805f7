#include "platform/LargePages.h"

#include <cstdint>

#if defined(_WIN32)
// Large pages there need a privilege that a converter should not ask for.
#else
#include <sys/mman.h>
#endif

namespace zorvik {

#if defined(_WIN32)

void AdviseLargePages(void*, std::size_t) noexcept {}
void PrepareForWriting(void*, std::size_t) noexcept {}

#else

namespace {

// The whole large pages inside [data, data + bytes): only those can be
// advised; the ends keep small pages. advice is a MADV_ value.
void AdviseWholeLargePages(void* data, std::size_t bytes, int advice) noexcept {
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t begin = (start + kLargePageSize - 1) & ~std::uintptr_t{kLargePageSize - 1};
  const std::uintptr_t end = (start + bytes) & ~std::uintptr_t{kLargePageSize - 1};
  // A refusal (no transparent huge pages, an older kernel) is harmless.
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, advice);
}

}  // namespace

void AdviseLargePages(void* data, std::size_t bytes) noexcept {
#if defined(MADV_HUGEPAGE)
  AdviseWholeLargePages(data, bytes, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void PrepareForWriting(void* data, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
  AdviseWholeLargePages(data, bytes, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)bytes;
#endif
}

#endif

}  // namespace zorvik
