// Writing: interleaved frames, from the caller's memory or from its
// callback, coded by the codec's encoder (which proves every block) into a
// new NCW file.

#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "ApiErrors.h"
#include "CallbackOutput.h"
#include "codec/NCWParser3.h"
#include "codec/Pcm.h"
#include "output/DirectorySync.h"
#include "output/OutputFile.h"
#include "platform/Error.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "zorvik.h"

namespace zorvik::api {
namespace {

PcmFormat CheckedFormat(const zorvik_format* format) {
  Require(format != nullptr, "format is NULL");
  Require(format->channels >= 1 && format->channels <= ZORVIK_MAX_WRITE_CHANNELS, "channels must be 1 to 5");
  Require(format->bits == 8 || format->bits == 16 || format->bits == 24 || format->bits == 32,
          "bits must be 8, 16, 24 or 32");
  Require(format->samplerate > 0, "samplerate must be positive");
  Require(format->frames <= std::numeric_limits<std::uint32_t>::max(), "more frames than an NCW file holds");
  return {format->channels, format->bits, format->samplerate, static_cast<std::uint32_t>(format->frames)};
}

// The caller's frames, in place.
class MemoryFrames final : public SampleSource {
 public:
  explicit MemoryFrames(const void* frames) : frames_(static_cast<const std::uint8_t*>(frames)) {}
  const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t*, std::size_t) override { return frames_ + offset; }

 private:
  const std::uint8_t* frames_;
};

// The caller's callback, asked for the frames in order: the encoder's threads
// ask for their parts in any order, so each waits for the parts before its
// own to be handed over. Every part the encoder asks for it asks once, in
// the order of its chunks, and the chunk before is always being worked on.
class CallbackFrames final : public SampleSource {
 public:
  CallbackFrames(zorvik_frame_source source, void* user, std::size_t frame_bytes)
      : source_(source), user_(user), frame_bytes_(frame_bytes) {}

  const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t* room, std::size_t bytes) override {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] { return offset == next_; });
    const int result = source_(user_, offset / frame_bytes_, bytes / frame_bytes_, room);
    next_ = offset + bytes;
    turn_.notify_all();
    return result == 0 ? room : nullptr;
  }
  SampleReadError Unreadable() override { return SampleReadError("the frame source callback failed"); }

 private:
  zorvik_frame_source source_;
  void* user_;
  std::size_t frame_bytes_;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::uint64_t next_ = 0;  // the offset of the part whose turn it is
};

void Encode(const PcmFormat& format, SampleSource& source, Stream& target, unsigned threads) {
  TNCWParser encoder;
  encoder.Threads = threads;
  encoder.Encode(format, source, target);
}

// Encodes into a new file as the program writes its outputs: beside path,
// without a name or under a temporary one, made durable, and only then
// named path, replacing an existing file in one step. A reader that has the
// old file open keeps reading the old samples, and a write that fails leaves
// the old file as it was. Once this returns, the file is on stable storage
// under its name.
zorvik_status WriteFile(const char* path, const PcmFormat& format, SampleSource& source, unsigned threads) {
  std::unique_ptr<OutputFile> output;
  try {
    output = std::make_unique<OutputFile>(path, MissingDirectory::kRefuse);
  } catch (const Error& e) {
    throw ApiError(ZORVIK_ERROR_IO, std::string("can't create '") + path + "' (" + e.Detail() + ")", ErrnoOf(e.Reason()));
  }
  std::error_code reason;  // the system's, for a write that failed
  try {
    output->Fill([&](FileStream& file) {
      try {
        Encode(format, source, file, threads);
      } catch (const Error&) {
        reason = file.Failure();
        throw;
      }
    });
  } catch (const Error&) {
    if (reason) ThrowFileFailure("can't write", path, reason);
    throw;
  }
  const Publication published = output->Publish(true, Unnamed::kDrop);
  if (!published.Named) ThrowFileFailure("can't replace", path, published.Failed.Reason);
  FileFailure failure;
  if (!SyncNotedDirectories(&failure)) ThrowFileFailure("can't write", failure.Path, failure.Reason);
  return ZORVIK_OK;
}

// The callback's failure is the true cause of the encoder's "Can't write".
zorvik_status WriteThrough(const zorvik_write_io& io, void* user, const PcmFormat& format, SampleSource& source,
                           unsigned threads) {
  CallbackOutput output(io, user);
  try {
    Encode(format, source, output, threads);
  } catch (const Error&) {
    if (output.Failed()) throw ApiError(ZORVIK_ERROR_CALLBACK, "the write or seek callback failed");
    throw;
  }
  return ZORVIK_OK;
}

}  // namespace
}  // namespace zorvik::api

using namespace zorvik::api;

extern "C" {

zorvik_status zorvik_write(const char* path, const zorvik_format* format, const void* frames, size_t size,
                           unsigned threads) {
  return Guarded(ZORVIK_ERROR_IO, path != nullptr ? path : "", [&] {
    const zorvik::PcmFormat pcm = CheckedFormat(format);
    Require(path != nullptr, "path is NULL");
    Require(size == pcm.Bytes(), "size is not frames x the bytes of a frame");
    Require(frames != nullptr || size == 0, "frames is NULL");
    MemoryFrames source(frames);
    return WriteFile(path, pcm, source, threads);
  });
}

zorvik_status zorvik_write_from(const char* path, const zorvik_format* format, zorvik_frame_source source,
                                void* user, unsigned threads) {
  return Guarded(ZORVIK_ERROR_IO, path != nullptr ? path : "", [&] {
    const zorvik::PcmFormat pcm = CheckedFormat(format);
    Require(path != nullptr, "path is NULL");
    Require(source != nullptr, "source is NULL");
    CallbackFrames frames(source, user, static_cast<std::size_t>(pcm.FrameBytes()));
    return WriteFile(path, pcm, frames, threads);
  });
}

zorvik_status zorvik_create_io(const zorvik_write_io* io, void* io_user, const zorvik_format* format,
                               zorvik_frame_source source, void* source_user, unsigned threads) {
  return Guarded(ZORVIK_ERROR_IO, [&] {
    const zorvik::PcmFormat pcm = CheckedFormat(format);
    Require(io != nullptr && io->write != nullptr, "io or its write callback is NULL");
    Require(source != nullptr, "source is NULL");
    CallbackFrames frames(source, source_user, static_cast<std::size_t>(pcm.FrameBytes()));
    return WriteThrough(*io, io_user, pcm, frames, threads);
  });
}

}  // extern "C"
