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
  // The next `bytes` bytes of samples. They are copied into `room`, which
  // holds at least that many, or they lie in memory of the source's own that
  // stays unchanged while it lives; the result says where. Throws
  // SampleReadError when they cannot be had.
  virtual const std::uint8_t* Next(std::uint8_t* room, std::size_t bytes) = 0;

 protected:
  ~SampleSource() = default;
};

class FrameTarget {
 public:
  // Takes the next `bytes` bytes of frames. Throws Error when they cannot be
  // stored.
  virtual void Take(const std::uint8_t* frames, std::size_t bytes) = 0;

 protected:
  ~FrameTarget() = default;
};

}  // namespace zorvik
