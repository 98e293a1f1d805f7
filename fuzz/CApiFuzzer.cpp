// Fuzz target: the library's C API reading arbitrary bytes through its read
// callback. Whatever the bytes, every call returns a status (no exception or
// abort crosses the C boundary) with a message on failure; an opened file
// decodes exactly when the straightforward decoder of the tests decodes it,
// to the same frames; a range chosen by the input gives the same slice of
// them; nothing is written beyond the buffer. Byte 32, the first of the
// header's uninterpreted bytes, chooses whether the size comes from the size
// callback (even) or is found by reading (odd), and the number of threads.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "codec/NcwReference.h"
#include "fuzz/FuzzSupport.h"
#include "zorvik.h"

namespace zorvik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fuzzer's own budget for decoded frames (see NcwFuzzer.cpp).
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 18;
constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;

struct Input {
  const std::uint8_t* data;
  std::size_t size;
};

std::int64_t ReadInput(void* user, std::uint64_t offset, void* buffer, std::size_t size) {
  const auto* in = static_cast<const Input*>(user);
  if (offset >= in->size) return 0;
  const std::size_t n = std::min<std::size_t>(size, in->size - static_cast<std::size_t>(offset));
  std::memcpy(buffer, in->data + offset, n);
  return static_cast<std::int64_t>(n);
}

std::int64_t InputSize(void* user) { return static_cast<std::int64_t>(static_cast<const Input*>(user)->size); }

bool HasMessage() { return std::strlen(zorvik_last_error()) > 0; }

// Reads frames first..first+count-1 into a buffer with guard bytes behind
// it; the frames, or nothing when the library refused them.
std::optional<Bytes> ReadRange(zorvik_reader* reader, std::uint64_t first, std::uint64_t count,
                               std::size_t frame_bytes) {
  const std::size_t size = static_cast<std::size_t>(count) * frame_bytes;
  Bytes buffer(size + kGuard, kGuardByte);
  const int status = zorvik_read(reader, first, count, buffer.data(), size);
  Require(std::all_of(buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.end(),
                      [](std::uint8_t b) { return b == kGuardByte; }),
          "nothing is written beyond the buffer");
  if (status != ZORVIK_OK) {
    Require(status == ZORVIK_ERROR_FORMAT && HasMessage(), "a refused read is a format error with a message");
    return std::nullopt;
  }
  buffer.resize(size);
  return buffer;
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik::fuzz;
  Input input{data, size};
  const std::uint8_t choice = size > 32 ? data[32] : 0;
  const zorvik_io io = {ReadInput, (choice & 1) != 0 ? nullptr : InputSize};
  zorvik_reader* reader = nullptr;
  const int opened = zorvik_open_io(&io, &input, &reader);
  if (opened != ZORVIK_OK) {
    Require(reader == nullptr && opened == ZORVIK_ERROR_FORMAT && HasMessage(),
            "a refused file is a format error with a message and no handle");
    return 0;
  }
  zorvik_format format{};
  Require(zorvik_get_format(reader, &format) == ZORVIK_OK, "an open file has a format");
  const std::size_t frame_bytes = zorvik_frame_bytes(&format);
  if (format.frames * frame_bytes > kMaxDecodedBytes) {
    zorvik_close(reader);
    return 0;
  }
  zorvik_set_threads(reader, 1 + (choice >> 1) % 4);

  const std::optional<Bytes> whole = ReadRange(reader, 0, format.frames, frame_bytes);
  const std::optional<Bytes> reference = zorvik::test::ReferenceDecode(Bytes(data, data + size));
  Require(whole.has_value() == reference.has_value(), "the library refuses exactly the files it cannot decode");
  Require(!whole || *whole == *reference, "the library gives the frames the format defines");
  if (whole && format.frames > 0) {
    const std::uint64_t first = (size > 34 ? data[33] | data[34] << 8 : 0) % format.frames;
    const std::uint64_t count = (size > 36 ? data[35] | data[36] << 8 : 0) % (format.frames - first + 1);
    const std::optional<Bytes> part = ReadRange(reader, first, count, frame_bytes);
    const auto slice = whole->begin() + static_cast<std::ptrdiff_t>(first * frame_bytes);
    Require(part && std::equal(part->begin(), part->end(), slice), "a range is the same slice of the whole");
  }
  zorvik_close(reader);
  return 0;
}
