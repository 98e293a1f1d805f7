#pragma once
// Large buffers made ready for writing. Where pages are small, a buffer of
// hundreds of megabytes costs one page fault per 4 KiB the first time it is
// written, and on virtual machines that costs more than copying the data.
// Large pages, taken in one call before the data arrives, cost a fraction.
// Both operations are only hints: where the system cannot follow them
// nothing changes, and the memory works as before.

#include <cstddef>

namespace zorvik {

// The large page size, and the size from which a buffer is worth the hints.
inline constexpr std::size_t kLargePageSize = std::size_t{2} << 20;

// Asks for large pages under [data, data + bytes). Call it before the range
// is first written.
void AdviseLargePages(void* data, std::size_t bytes) noexcept;

// Allocates the pages under [data, data + bytes) at once, ready for writing,
// instead of one fault at a time as they are written. Only for memory the
// caller is about to fill: it counts as used from now on.
void PrepareForWriting(void* data, std::size_t bytes) noexcept;

}  // namespace zorvik
