#pragma once
// One block of memory for the buffers a job keeps for its whole run, such as
// the codec's chunk buffers. The first use of each page of fresh memory is
// what costs here, far more with small pages than with large ones
// (doc/performance.md, "What some constants rest on"). A block of several
// MiB is therefore aligned to large pages and offered to the system for
// them, where it has them.

#include <cstddef>
#include <cstdint>

namespace zorvik {

class WorkingMemory {
 public:
  // Throws std::bad_alloc when there is no room.
  explicit WorkingMemory(std::size_t bytes);
  ~WorkingMemory();
  WorkingMemory(const WorkingMemory&) = delete;
  WorkingMemory& operator=(const WorkingMemory&) = delete;

  std::uint8_t* Data() const { return data_; }

 private:
  std::uint8_t* data_;
};

// Has the system map at once the pages of memory that is about to be written
// whole, where it can (Linux 5.14 and later): far cheaper than a fault for the
// first touch of each page. The content is not changed. A hint: failures are
// ignored, and nothing happens elsewhere.
void PrepareForWriting(void* memory, std::size_t bytes) noexcept;

}  // namespace zorvik
