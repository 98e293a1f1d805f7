#include "CallbackStream.h"

#include "ApiErrors.h"

namespace zorvik::api {

CallbackStream::CallbackStream(const zorvik_io& io, void* user) : io_(io), user_(user) {
  if (io_.size != nullptr) {
    const std::int64_t size = io_.size(user_);
    if (size < 0) throw ApiError(ZORVIK_ERROR_CALLBACK, "the size callback failed");
    size_ = static_cast<std::uint64_t>(size);
  } else {
    size_ = FindSize();
  }
  if (failed_) throw ApiError(ZORVIK_ERROR_CALLBACK, "the read callback failed");
}

std::size_t CallbackStream::CallRead(std::uint64_t position, void* dst, std::size_t count) const {
  if (count == 0 || failed_) return 0;
  const std::lock_guard lock(mutex_);
  const std::int64_t got = io_.read(user_, position, dst, count);
  // More than asked for would mean the callback wrote beyond the buffer.
  if (got < 0 || static_cast<std::uint64_t>(got) > count) {
    failed_ = true;
    return 0;
  }
  return static_cast<std::size_t>(got);
}

// Reading on at a short read, as a file does: a callback may hand over less
// than asked before the end.
std::size_t CallbackStream::ReadAt(std::uint64_t position, void* dst, std::size_t count) const {
  auto* out = static_cast<std::uint8_t*>(dst);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t got = CallRead(position + done, out + done, count - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// The size as the first offset where no byte can be read: doubling until a
// byte is missing, then halving the gap. About 2 log2(size) one-byte reads.
std::uint64_t CallbackStream::FindSize() const {
  std::uint8_t byte = 0;
  const auto holds = [&](std::uint64_t offset) { return CallRead(offset, &byte, 1) == 1; };
  std::uint64_t present = 0;   // the size is at least this
  std::uint64_t limit = 4096;  // and, once the first loop ends, below this
  while (limit < (std::uint64_t{1} << 62) && holds(limit - 1)) {
    present = limit;
    limit *= 2;
  }
  while (limit - present > 1 && !failed_) {
    const std::uint64_t middle = present + (limit - present) / 2;
    if (holds(middle - 1)) {
      present = middle;
    } else {
      limit = middle;
    }
  }
  return present;
}

}  // namespace zorvik::api
