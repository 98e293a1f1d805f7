#pragma once
// An NCW file read through the caller's callbacks (zorvik_io), as a stream
// the codec reads like any other. The decoder reads parts on several threads
// at once; the callbacks are called on one at a time.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "platform/Stream.h"
#include "zorvik.h"

namespace zorvik::api {

class CallbackStream final : public ReadOnlyStream {
 public:
  // Asks for the size once: from the size callback, or by reading where it
  // has none. Throws ApiError(ZORVIK_ERROR_CALLBACK) when it fails.
  CallbackStream(const zorvik_io& io, void* user);

  std::size_t ReadAt(std::uint64_t position, void* dst, std::size_t count) const override;
  std::uint64_t Size() const override { return size_; }

  // Whether a read callback has reported a failure (or broken its contract)
  // since the stream was made: the codec then sees a short file, and the
  // caller learns the true cause from this.
  bool Failed() const { return failed_; }

 private:
  // The bytes read at `position` by one call of the read callback: at most
  // `count`; 0 after a failure, which is recorded.
  std::size_t CallRead(std::uint64_t position, void* dst, std::size_t count) const;
  std::uint64_t FindSize() const;

  zorvik_io io_;
  void* user_;
  mutable std::mutex mutex_;  // one callback at a time
  mutable std::atomic<bool> failed_ = false;
  std::uint64_t size_ = 0;
};

}  // namespace zorvik::api
