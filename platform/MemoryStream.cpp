#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Stream.h"

namespace zorvik {

std::size_t MemoryStream::Read(void* dst, std::size_t count) {
  if (count == 0 || position_ >= data_.size()) return 0;
  const std::size_t n = std::min(count, data_.size() - position_);
  std::memcpy(dst, data_.data() + position_, n);
  position_ += n;
  return n;
}

bool MemoryStream::Write(const void* src, std::size_t count) {
  if (count == 0) return true;
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, src, count);
  position_ += count;
  return true;
}

bool MemoryStream::Seek(std::uint64_t position) {
  if (position > std::numeric_limits<std::size_t>::max()) return false;
  position_ = static_cast<std::size_t>(position);
  return true;
}

}  // namespace zorvik
