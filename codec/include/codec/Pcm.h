#pragma once
// What the codec exchanges with the world outside NCW files: PCM frames of
// interleaved little-endian samples, channel 0 first, in order. The encoder
// reads them from a SampleSource, the decoder hands them to a FrameTarget;
// files, memory or a mapping can stand behind either.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace zorvik {

struct PcmFormat {
  std::uint16_t Channels = 0;
  std::uint16_t BitsPerSample = 0;  // 8, 16, 24 or 32 for the codec
  std::uint32_t SampleRate = 0;     // frames per second
  std::uint32_t Frames = 0;

  std::uint64_t FrameBytes() const { return std::uint64_t{Channels} * (BitsPerSample / 8u); }
  std::uint64_t Bytes() const { return FrameBytes() * Frames; }
};

// A source that cannot deliver its samples says why with this error; the
// encoder lets it pass unchanged, so the caller can tell a bad source from a
// failure of the codec.
class SampleReadError : public Error {
 public:
  explicit SampleReadError(const std::string& message) : Error(message) {}
};

class SampleSource {
 public:
  // The `bytes` bytes of samples from byte `offset` of them on. They are
  // copied into `room`, which holds at least that many, or they lie in
  // memory of the source's own that stays unchanged while it lives; the
  // result says where. Null when they cannot be had. The encoder asks for
  // its parts on several threads at once, in any order.
  virtual const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t* room, std::size_t bytes) = 0;
  // Why Samples gave null. Asked once, after the encoder's threads stopped.
  virtual SampleReadError Unreadable() { return SampleReadError("NCWPARSER.Encode: Samples could not be read"); }

 protected:
  ~SampleSource() = default;
};

class FrameTarget {
 public:
  // Takes the next `bytes` bytes of frames. Throws Error when they cannot be
  // stored.
  virtual void Take(const std::uint8_t* frames, std::size_t bytes) = 0;
  // Memory of the target's own where the `bytes` bytes of frames from byte
  // `offset` of those it takes may be stored directly, by any thread at
  // once; null (the default) where it has none. Frames stored there are then
  // handed to Take in their turn all the same, as a pointer to that memory.
  virtual std::uint8_t* Place(std::uint64_t /*offset*/, std::size_t /*bytes*/) { return nullptr; }

 protected:
  ~FrameTarget() = default;
};

}  // namespace zorvik
