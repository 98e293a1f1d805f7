// Fuzz target: the encoder and the decoder together, as the program runs
// them over streams. The first input byte chooses the format (bits 0-1: 8,
// 16, 24 or 32 bits per sample; the rest: 1 to 5 channels), the remaining
// bytes are the interleaved samples (a partial last frame is dropped).
// Whatever the samples, encoding gives a well-formed NCW file that a
// straightforward decoder written from the format and the program's WAV
// export both turn back into exactly the same bytes.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwReference.h"
#include "codec/NcwTestFile.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"

namespace zorvik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint16_t kWidths[] = {8, 16, 24, 32};
constexpr unsigned kEncoderChannels = 5;

PcmFormat FormatOf(std::uint8_t choice, std::size_t sample_bytes) {
  PcmFormat format;
  format.BitsPerSample = kWidths[choice & 3];
  format.Channels = static_cast<std::uint16_t>(1 + (choice >> 2) % kEncoderChannels);
  format.SampleRate = 44100;
  format.Frames = static_cast<std::uint32_t>(sample_bytes / format.FrameBytes());
  return format;
}

void CheckLayout(const Bytes& file, std::uint32_t frames) {
  Require(file.size() >= kNcwHeaderSize, "the file holds its header");
  const std::uint32_t blocks = (frames + kNcwBlockFrames - 1) / kNcwBlockFrames;
  const std::uint32_t data_offset = LoadLE32(file.data() + 24);
  Require(LoadLE32(file.data() + 20) == kNcwHeaderSize, "the block table follows the header");
  Require(data_offset == kNcwHeaderSize + 4 * (blocks + 1), "the table has one entry per block and an end mark");
  const std::uint32_t data_size = LoadLE32(file.data() + 28);
  Require(data_size == file.size() - data_offset, "DataSize is the size of the block data");
  Require(LoadLE32(file.data() + data_offset - 4) == data_size, "the table's last entry marks the end");
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  if (size == 0) return 0;
  const PcmFormat format = FormatOf(data[0], size - 1);
  const Bytes samples(data + 1, data + 1 + format.Bytes());

  TNCWParser encoder;
  test::CopiedSamples source(samples);
  MemoryStream file;
  encoder.Encode(format, source, file);
  CheckLayout(file.Data(), format.Frames);

  const std::optional<Bytes> reference = test::ReferenceDecode(file.Data());
  Require(reference && *reference == samples, "the format's own decoding gives back the samples");

  TNCWParser decoder;
  decoder.LoadFromStream(std::make_unique<MemoryStream>(file.Data()));
  MemoryStream wav;
  decoder.SaveToWav(wav);
  const Bytes& exported = wav.Data();
  Require(exported.size() == 44 + samples.size() && std::equal(samples.begin(), samples.end(), exported.begin() + 44),
          "the WAV export gives back the samples");
  return 0;
}
