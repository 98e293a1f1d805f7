#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Stream.h"

namespace zorvik {

std::size_t MemoryStream::ReadAt(std::uint64_t position, void* dst, std::size_t count) const {
  if (count == 0 || position >= data_.size()) return 0;
  const auto at = static_cast<std::size_t>(position);
  const std::size_t n = std::min(count, data_.size() - at);
  std::memcpy(dst, data_.data() + at, n);
  return n;
}

// Overwrites what lies under the position and appends the rest: appending
// copies each new byte once, where resizing first would zero it as well.
bool MemoryStream::Write(const void* src, std::size_t count) {
  if (count == 0) return true;
  const auto* in = static_cast<const std::uint8_t*>(src);
  const auto at = static_cast<std::size_t>(Position());  // Seek keeps it within memory's reach
  if (at > data_.size()) data_.resize(at);  // a seek past the end leaves zeros
  const std::size_t overlap = std::min(count, data_.size() - at);
  if (overlap > 0) std::memcpy(data_.data() + at, in, overlap);
  data_.insert(data_.end(), in + overlap, in + count);
  return PositionedStream::Seek(Position() + count);
}

bool MemoryStream::Seek(std::uint64_t position) {
  return position <= std::numeric_limits<std::size_t>::max() && PositionedStream::Seek(position);
}

}  // namespace zorvik
