#pragma once
// The streams of the page: a file the user picked, read at any position from
// any thread, and an output file of the page's own storage, written from any
// thread by way of the thread that owns it. Both are served by JavaScript
// (library.js): a picked file is read in the calling thread through that
// worker's own copy of the file, an output is written where its storage
// handle lives.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Stream.h"

namespace zorvik {

// A browser reads a picked file no faster when several threads ask at once,
// and each read costs as much as several megabytes of data:
// reads go through a window of kWindowBytes, which serves the chunks that
// follow one another, whichever thread asks for them.
class PickedFile final : public ReadOnlyStream {
 public:
  static constexpr std::size_t kWindowBytes = 8 << 20;

  PickedFile(int source, std::uint64_t size) : source_(source), size_(size) {}

  // Reports every read's progress to the page as the bytes read so far.
  std::size_t ReadAt(std::uint64_t position, void* dst, std::size_t count) const override;
  std::uint64_t Size() const override { return size_; }

 private:
  std::size_t ReadFile(std::uint64_t position, void* dst, std::size_t count) const;

  const int source_;
  const std::uint64_t size_;
  mutable std::atomic<std::uint64_t> read_ = 0;
  mutable std::mutex window_mutex_;
  mutable std::vector<std::uint8_t> window_;  // the file's bytes from window_start_ on
  mutable std::uint64_t window_start_ = 0;
};

// Each write into the storage is a call into the worker that owns it, which
// costs as much as several hundred kilobytes of data: writes that follow
// one another are gathered into pieces of up to kGatherBytes, sent when
// the next write goes elsewhere and on Flush. The first failed write makes
// every later Write and Flush false.
class OutputFile final : public WriteOnlyStream {
 public:
  static constexpr std::size_t kGatherBytes = 1 << 20;

  explicit OutputFile(int output) : output_(output) {}

  bool Write(const void* src, std::size_t count) override;
  bool Seek(std::uint64_t position) override;
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }
  bool Flush() override;

 private:
  void Send();
  void WriteFile(std::uint64_t position, const void* src, std::size_t count);

  const int output_;
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
  bool failed_ = false;
  std::vector<std::uint8_t> gathered_;  // the bytes to write from gathered_start_ on
  std::uint64_t gathered_start_ = 0;
};

}  // namespace zorvik
