#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/LargePages.h"
#include "platform/Stream.h"

namespace zorvik {

namespace {

// How far ahead of the data new room is made ready: the memory in use then
// stays within a few MiB of the data, and the calls stay few.
constexpr std::size_t kPrepareAhead = std::size_t{4} << 20;

}  // namespace

std::size_t MemoryStream::Read(void* dst, std::size_t count) {
  if (count == 0 || position_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(dst, data_.data() + position_, n);
  position_ += n;
  return n;
}

// Overwrites what lies under the position and appends the rest: appending
// copies each new byte once, where resizing first would zero it as well.
bool MemoryStream::Write(const void* src, std::size_t count) {
  if (count == 0) return true;
  const auto* in = static_cast<const std::uint8_t*>(src);
  MakeRoom(position_ + count);
  if (position_ > data_.size()) data_.resize(position_);  // a seek past the end leaves zeros
  const std::size_t overlap = std::min(count, data_.size() - position_);
  if (overlap > 0) std::memcpy(data_.data() + position_, in, overlap);
  data_.insert(data_.end(), in + overlap, in + count);
  position_ += count;
  return true;
}

bool MemoryStream::Seek(std::uint64_t position) {
  if (position > std::numeric_limits<std::size_t>::max()) return false;
  position_ = static_cast<std::size_t>(position);
  return true;
}

void MemoryStream::Reserve(std::size_t bytes) {
  if (bytes <= data_.capacity()) return;
  data_.reserve(bytes);
  // Fresh room: large pages before anything is written into it.
  AdviseLargePages(data_.data() + data_.size(), data_.capacity() - data_.size());
  prepared_ = data_.size();
}

// Room for `end` bytes, growing by doubling; large room is made ready for
// writing a little ahead of the data.
void MemoryStream::MakeRoom(std::size_t end) {
  if (end > data_.capacity()) Reserve(std::max(end, 2 * data_.capacity()));
  if (end <= prepared_ || data_.capacity() < kLargePageSize) return;
  const std::size_t ready = std::min(data_.capacity(), std::max(end, prepared_ + kPrepareAhead));
  PrepareForWriting(data_.data() + prepared_, ready - prepared_);
  prepared_ = ready;
}

}  // namespace zorvik
