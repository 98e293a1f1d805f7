/*
 * Routes the encoder's writes either straight to the caller's callbacks or, without a seek
 * callback, into memory until Flush. Position and size are tracked here for both routes.
 */
#include "CallbackOutput.h"

namespace zorvik::api {

bool CallbackOutput::Pass(const void* src, std::size_t count) {
  if (failed_) return false;
  // A short count is a failure too, and failed_ is never reset, so no callback runs after one.
  if (count > 0 && io_.write(user_, src, count) != static_cast<std::int64_t>(count)) failed_ = true;
  return !failed_;
}

bool CallbackOutput::Write(const void* src, std::size_t count) {
  const bool written = io_.seek == nullptr ? memory_.Write(src, count) : Pass(src, count);
  if (!written) return false;
  position_ += count;
  // Rewriting 20 bytes at the start of 100 leaves the size at 100.
  if (position_ > size_) size_ = position_;
  return true;
}

bool CallbackOutput::Seek(std::uint64_t position) {
  if (io_.seek == nullptr) {
    if (!memory_.Seek(position)) return false;
  } else if (failed_ || io_.seek(user_, position) != 0) {
    failed_ = true;
    return false;
  }
  position_ = position;
  return true;
}

// The encoder flushes once, when the file is complete.
bool CallbackOutput::Flush() {
  if (io_.seek != nullptr) return !failed_;
  const bool passed = Pass(memory_.Data().data(), memory_.Data().size());
  memory_ = MemoryStream();
  return passed;
}

}  // namespace zorvik::api
