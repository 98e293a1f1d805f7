#include "platform/WorkingMemory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(_WIN32)

namespace zorvik {
namespace {

// Large pages need a privilege that Windows does not give programs by default.
void* Allocate(std::size_t bytes) { return std::malloc(bytes); }

}  // namespace

void PrepareForWriting(void*, std::size_t) noexcept {}

}  // namespace zorvik

#else
#include <sys/mman.h>
#include <unistd.h>

namespace zorvik {
namespace {

// The large page of x86-64 and of most 64-bit ARM systems. A smaller block
// could not use one.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

void* Allocate(std::size_t bytes) {
  if (bytes < kLargePage) return std::malloc(bytes);
  // Whole large pages, all of them inside the block.
  const std::size_t whole = (bytes + kLargePage - 1) / kLargePage * kLargePage;
  void* block = nullptr;
  if (::posix_memalign(&block, kLargePage, whole) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
  ::madvise(block, whole, MADV_HUGEPAGE);
#endif
  return block;
}

}  // namespace

// Only the whole pages inside the memory: the pages at its edges also hold
// memory that is not the caller's to touch.
void PrepareForWriting(void* memory, std::size_t bytes) noexcept {
#if defined(MADV_POPULATE_WRITE)
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t end = (start + bytes) / page * page;
  if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)bytes;
#endif
}

}  // namespace zorvik
#endif

namespace zorvik {

WorkingMemory::WorkingMemory(std::size_t bytes)
    : data_(static_cast<std::uint8_t*>(Allocate(std::max<std::size_t>(bytes, 1)))) {
  if (!data_) throw std::bad_alloc();
}

WorkingMemory::~WorkingMemory() { std::free(data_); }

}  // namespace zorvik
