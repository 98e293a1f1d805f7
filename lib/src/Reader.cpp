// Reading: a zorvik_reader holds one loaded NCW file; ranges of its frames
// are decoded by the codec's decoder straight into the caller's buffer.

#include <cstring>
#include <memory>
#include <string>

#include "ApiErrors.h"
#include "CallbackStream.h"
#include "SpareMemory.h"
#include "codec/NCWParser3.h"
#include "platform/FileStream.h"
#include "platform/WorkingMemory.h"
#include "zorvik.h"

struct zorvik_reader {
  zorvik::TNCWParser parser;
  std::string name;  // the file's path, for messages; empty when read through callbacks
  const zorvik::api::CallbackStream* callbacks = nullptr;  // owned by the parser, when reading through them
  // The buffer the last read filled: a caller that reads piece by piece into
  // one buffer has its pages mapped already.
  const void* filled = nullptr;
  std::uint64_t filled_bytes = 0;
};

namespace zorvik::api {
namespace {

// Refuses, at opening, what the decoder could never decode, so that every
// open reader has a format the caller can size buffers by.
void CheckReadable(const TNCWParser& parser) {
  const std::uint16_t bits = parser.Header.BitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    throw Error("Unsupported bits per sample: " + std::to_string(bits));
  }
  parser.CheckDecodable();
}

// A short file is how a failed callback looks to the codec: the callback's
// failure is the true cause.
void RethrowCallbackFailure(const zorvik_reader& reader) {
  if (reader.callbacks != nullptr && reader.callbacks->Failed()) {
    throw ApiError(ZORVIK_ERROR_CALLBACK, "the read callback failed");
  }
}

zorvik_status Open(std::unique_ptr<Stream> stream, const CallbackStream* callbacks, std::string name,
                   zorvik_reader** reader) {
  auto opened = std::make_unique<zorvik_reader>();
  opened->callbacks = callbacks;
  opened->name = std::move(name);
  try {
    opened->parser.LoadFromStream(std::move(stream));
    CheckReadable(opened->parser);
  } catch (const Error&) {
    RethrowCallbackFailure(*opened);
    throw;
  }
  LendDecodeMemory(opened->parser);
  *reader = opened.release();
  return ZORVIK_OK;
}

// The decoded frames in the caller's buffer, never beyond its end.
class BufferTarget final : public FrameTarget {
 public:
  // `mapped`: the buffer's pages are known to be mapped already.
  BufferTarget(std::uint8_t* buffer, std::size_t size, bool mapped)
      : buffer_(buffer), size_(size), mapped_(mapped || size < kMappedAnyway) {}
  void Take(const std::uint8_t* frames, std::size_t bytes) override {
    if (bytes > size_ - filled_) throw ApiError(ZORVIK_ERROR_INTERNAL, "the decoder gave more frames than asked for");
    if (frames != buffer_ + filled_) std::memcpy(buffer_ + filled_, frames, bytes);
    filled_ += bytes;
  }
  // The decoder stores frames in place where they fit the buffer, on its
  // threads; each first has the pages of its part mapped at once, which
  // costs far less than a fault for each fresh page.
  std::uint8_t* Place(std::uint64_t offset, std::size_t bytes) override {
    if (offset > size_ || bytes > size_ - offset) return nullptr;
    if (!mapped_) PrepareForWriting(buffer_ + offset, bytes);
    return buffer_ + offset;
  }
  std::size_t Filled() const { return filled_; }

 private:
  // A buffer this small usually comes from the allocator's heap, whose pages
  // are mapped already: asking for them costs a system call and a walk over
  // the pages for nothing.
  static constexpr std::size_t kMappedAnyway = 1 << 20;

  std::uint8_t* buffer_;
  std::size_t size_;
  bool mapped_;
  std::size_t filled_ = 0;
};

zorvik_format FormatOf(const TNCWHeader& header) {
  return {header.Channels, header.BitsPerSample, header.SampleRate, header.SampleCount};
}

}  // namespace
}  // namespace zorvik::api

using namespace zorvik::api;

extern "C" {

zorvik_status zorvik_open(const char* path, zorvik_reader** reader) {
  return Guarded(ZORVIK_ERROR_FORMAT, path != nullptr ? path : "", [&] {
    Require(reader != nullptr, "reader is NULL");
    *reader = nullptr;
    Require(path != nullptr, "path is NULL");
    std::error_code reason;
    std::unique_ptr<zorvik::FileStream> file = zorvik::FileStream::OpenRead(path, &reason);
    if (!file) ThrowFileFailure("can't open", path, reason);
    return Open(std::move(file), nullptr, path, reader);
  });
}

zorvik_status zorvik_open_io(const zorvik_io* io, void* user, zorvik_reader** reader) {
  return Guarded(ZORVIK_ERROR_FORMAT, [&] {
    Require(reader != nullptr, "reader is NULL");
    *reader = nullptr;
    Require(io != nullptr && io->read != nullptr, "io or its read callback is NULL");
    auto stream = std::make_unique<CallbackStream>(*io, user);
    const CallbackStream* callbacks = stream.get();
    return Open(std::move(stream), callbacks, {}, reader);
  });
}

zorvik_status zorvik_get_format(const zorvik_reader* reader, zorvik_format* format) {
  return Guarded(ZORVIK_ERROR_INTERNAL, [&] {
    Require(reader != nullptr && format != nullptr, "reader or format is NULL");
    *format = FormatOf(reader->parser.Header);
    return ZORVIK_OK;
  });
}

zorvik_status zorvik_set_threads(zorvik_reader* reader, unsigned threads) {
  return Guarded(ZORVIK_ERROR_INTERNAL, [&] {
    Require(reader != nullptr, "reader is NULL");
    reader->parser.Threads = threads;
    return ZORVIK_OK;
  });
}

zorvik_status zorvik_read(zorvik_reader* reader, uint64_t first, uint64_t count, void* buffer, size_t buffer_size) {
  return Guarded(ZORVIK_ERROR_FORMAT, reader != nullptr ? reader->name.c_str() : "", [&] {
    Require(reader != nullptr, "reader is NULL");
    const zorvik_format format = FormatOf(reader->parser.Header);
    Require(first <= format.frames && count <= format.frames - first, "frames beyond the end of the file");
    // At most 2^32 frames of 24 bytes: no overflow in 64 bits.
    const std::uint64_t bytes = count * zorvik_frame_bytes(&format);
    Require(bytes <= buffer_size, "buffer too small for the frames asked for");
    if (count == 0) return ZORVIK_OK;
    Require(buffer != nullptr, "buffer is NULL");
    // Mapping the pages of a buffer costs a walk over them even where they
    // are mapped: done once for a buffer read into again and again.
    const bool mapped = buffer == reader->filled && bytes <= reader->filled_bytes;
    BufferTarget target(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(bytes), mapped);
    try {
      reader->parser.Decode(target, first, count);
    } catch (const zorvik::Error&) {
      RethrowCallbackFailure(*reader);
      throw;
    }
    RethrowCallbackFailure(*reader);
    if (target.Filled() != bytes) throw ApiError(ZORVIK_ERROR_INTERNAL, "the decoder gave fewer frames than asked for");
    if (!mapped) {
      reader->filled = buffer;
      reader->filled_bytes = bytes;
    }
    return ZORVIK_OK;
  });
}

void zorvik_close(zorvik_reader* reader) {
  if (reader == nullptr) return;
  KeepDecodeMemory(reader->parser);
  delete reader;
}

}  // extern "C"
