// Fuzz target: the encoder and the decoder together. The first input byte
// chooses the format (bits 0-1: 8, 16, 24 or 32 bits per sample; the rest:
// 1 to 5 channels), the remaining bytes are the interleaved samples (a partial
// last frame is dropped). Whatever the samples, encoding gives a well-formed
// NCW file that decodes to exactly the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "codec/NCWParser3.h"
#include "fuzz/FuzzSupport.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"
#include "wav/WAVParser3.h"

namespace zorvik::fuzz {
namespace {

constexpr std::uint16_t kWidths[] = {8, 16, 24, 32};
constexpr unsigned kEncoderChannels = 5;

SampleArray& SamplesOfWidth(TNCWParser& ncw, std::uint16_t bits) {
  switch (bits) {
    case 8: return ncw.Samples8;
    case 16: return ncw.Samples16;
    case 24: return ncw.Samples24;
    default: return ncw.Samples32;
  }
}

// The format description the encoder reads, as the WAV reader leaves it.
void DescribeFormat(TWavParser& wav, std::uint8_t format, std::size_t sample_bytes) {
  const std::uint16_t bits = kWidths[format & 3];
  const auto channels = static_cast<std::uint16_t>(1 + (format >> 2) % kEncoderChannels);
  wav.WavHeader.Channels = channels;
  wav.WavHeader.BitsPerSample = bits;
  wav.WavHeader.BlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
  wav.WavHeader.SampleRate = 44100;
  wav.SampleCount = static_cast<std::uint32_t>(sample_bytes / wav.WavHeader.BlockAlign);
}

void CheckLayout(const std::vector<std::uint8_t>& file, std::uint32_t frames) {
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
  TWavParser wav;
  DescribeFormat(wav, data[0], size - 1);
  const WavHeaderRecord& h = wav.WavHeader;
  const std::size_t bytes = std::size_t{wav.SampleCount} * h.BlockAlign;

  TNCWParser encoder;
  encoder.Clear();
  SampleArray& input = SamplesOfWidth(encoder, h.BitsPerSample);
  input.SetLength(std::size_t{h.Channels} * wav.SampleCount);
  if (bytes > 0) std::memcpy(input.Data(), data + 1, bytes);
  encoder.Encode(wav);
  MemoryStream file;
  encoder.SaveToStream(file);
  CheckLayout(file.Data(), wav.SampleCount);

  // Encoding block by block from the WAV data straight into a file gives the same bytes.
  static const ScratchDir scratch;
  TWavParser source;
  source.OpenStream(std::make_unique<MemoryStream>(std::vector<std::uint8_t>(data + 1, data + 1 + bytes)));
  DescribeFormat(source, data[0], size - 1);
  TNCWParser streamed;
  Require(streamed.EncodeToFile(source, scratch / "streamed.ncw"), "the WAV data can be read");
  const std::vector<char> streamed_file = ReadAll(scratch / "streamed.ncw");
  Require(std::equal(streamed_file.begin(), streamed_file.end(), file.Data().begin(), file.Data().end(),
                     [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }),
          "encoding block by block writes the bytes of encoding whole");

  TNCWParser decoder;
  decoder.Clear();
  decoder.LoadFromStream(std::make_unique<MemoryStream>(file.Data()));
  decoder.Decode();
  const SampleArray& output = SamplesOfWidth(decoder, h.BitsPerSample);
  Require(output.ByteSize() == bytes && (bytes == 0 || std::memcmp(output.Data(), data + 1, bytes) == 0),
          "the samples decode to exactly the bytes encoded");
  return 0;
}
