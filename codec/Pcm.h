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
  // SampleReadError when they cannot be had. The encoder reads them on any
  // thread, inside AccessMappedFiles (platform/MappedFile.h).
  virtual const std::uint8_t* Next(std::uint8_t* room, std::size_t bytes) = 0;
  // Why samples that Next gave in the source's own memory could not be read
  // when the encoder came to them: a mapped file that another program
  // shortened meanwhile. Memory of the program's own never fails so.
  virtual SampleReadError Unreadable() { return SampleReadError("Samples lost while being read"); }

 protected:
  ~SampleSource() = default;
};

class FrameTarget {
 public:
  // Takes the next `bytes` bytes of frames. Throws Error when they cannot be
  // stored.
  virtual void Take(const std::uint8_t* frames, std::size_t bytes) = 0;
  // Memory where the `bytes` bytes of frames from byte `offset` of all the
  // frames on can be stored in place, or null where the target has none.
  // Frames stored there are handed to Take all the same, in order, as that
  // very memory, and Take then only counts them. Called on any thread;
  // stores into it run inside AccessMappedFiles.
  virtual std::uint8_t* Place(std::uint64_t, std::size_t) { return nullptr; }

 protected:
  ~FrameTarget() = default;
};

}  // namespace zorvik
