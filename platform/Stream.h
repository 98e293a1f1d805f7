#pragma once
// A byte stream that a file or a memory buffer can stand behind, so that the
// codec and the WAV reader can be driven from memory in tests and fuzzers.
// Streams never throw: each operation reports what it achieved.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zorvik {

class Stream {
 public:
  virtual ~Stream() = default;
  // Reads up to count bytes at the position; returns how many were read, which
  // is fewer than asked only at the end of the data or after a read error.
  virtual std::size_t Read(void* dst, std::size_t count) = 0;
  // The same at a position of the caller's, without moving the stream's
  // own: readers of several parts may call it on several threads at once,
  // while no other call of the stream runs.
  virtual std::size_t ReadAt(std::uint64_t position, void* dst, std::size_t count) const = 0;
  // Writes count bytes at the position; false when they could not all be
  // stored. A buffered stream may report a failure only at a later write or at
  // its close, so writers check both.
  virtual bool Write(const void* src, std::size_t count) = 0;
  // Moves to an absolute position; false when the stream cannot go there.
  virtual bool Seek(std::uint64_t position) = 0;
  virtual std::uint64_t Position() const = 0;
  virtual std::uint64_t Size() const = 0;
  // Hands on what is buffered; false when any write so far failed. Writers
  // call it once their data is complete; a stream without a buffer has
  // nothing to do.
  virtual bool Flush() { return true; }
  // Hands on what is buffered and lets go of what stands behind the stream
  // (a file's descriptor); false when any write so far, the flush or the
  // close failed. The owner of a stream calls it once it is done with it;
  // a stream in memory has nothing more to let go of.
  virtual bool Close() { return Flush(); }
};

// A stream whose Read is ReadAt at the stream's own position, which it
// moves on. It seeks anywhere, as a file does: beyond the end it reads
// nothing.
class PositionedStream : public Stream {
 public:
  std::size_t Read(void* dst, std::size_t count) final {
    const std::size_t done = ReadAt(position_, dst, count);
    position_ += done;
    return done;
  }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::uint64_t Position() const final { return position_; }

 private:
  std::uint64_t position_ = 0;
};

// The same for a source that takes no writes.
class ReadOnlyStream : public PositionedStream {
 public:
  bool Write(const void*, std::size_t) final { return false; }
};

// A growable in-memory stream; writing past the end extends it.
class MemoryStream final : public PositionedStream {
 public:
  MemoryStream() = default;
  explicit MemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}

  std::size_t ReadAt(std::uint64_t position, void* dst, std::size_t count) const override;
  bool Write(const void* src, std::size_t count) override;
  bool Seek(std::uint64_t position) override;
  std::uint64_t Size() const override { return data_.size(); }

  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// A stream that is only written: it reads nothing back.
class WriteOnlyStream : public Stream {
 public:
  std::size_t Read(void*, std::size_t) final { return 0; }
  std::size_t ReadAt(std::uint64_t, void*, std::size_t) const final { return 0; }
};

// A stream that takes any amount of data and keeps only its size: what a
// writer costs, or how large its output grows, without storing it.
class CountingStream final : public WriteOnlyStream {
 public:
  bool Write(const void*, std::size_t count) override {
    position_ += count;
    if (position_ > size_) size_ = position_;
    return true;
  }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }

 private:
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace zorvik
