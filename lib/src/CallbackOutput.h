#pragma once
// An NCW file written through the caller's callbacks (zorvik_write_io), as a
// stream the encoder writes like a file. Without a seek callback the file is
// made in memory and handed over in one pass when it is complete.

#include <cstdint>

#include "platform/Stream.h"
#include "zorvik.h"

namespace zorvik::api {

class CallbackOutput final : public WriteOnlyStream {
 public:
  CallbackOutput(const zorvik_write_io& io, void* user) : io_(io), user_(user) {}

  bool Write(const void* src, std::size_t count) override;
  bool Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  // Without a seek callback, hands the file made in memory to `write`.
  bool Flush() override;

  // Whether a callback has reported a failure (or broken its contract).
  bool Failed() const { return failed_; }

 private:
  bool Pass(const void* src, std::size_t count);

  zorvik_write_io io_;
  void* user_;
  MemoryStream memory_;  // the whole file, where there is no seek callback
  bool failed_ = false;
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace zorvik::api
