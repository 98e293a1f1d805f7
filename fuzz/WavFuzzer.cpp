// Fuzz target: the WAV reader on arbitrary bytes, then the writer on what the
// reader accepted. Whatever the bytes, ParseHeader refuses them with a reason
// or describes whole frames that lie inside them; ReadData then fills exactly
// the buffer a conversion sizes from Channels, SampleCount and BitsPerSample;
// and the accepted format and samples, written again, read back the same.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "platform/Stream.h"
#include "wav/WAVParser3.h"

namespace zorvik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

void CheckAcceptedFormat(const TWavParser& wav, std::size_t file_size) {
  const WavHeaderRecord& h = wav.WavHeader;
  Require(h.Channels == 1 || h.Channels == 2, "only mono and stereo pass");
  Require(h.BitsPerSample == 8 || h.BitsPerSample == 16 || h.BitsPerSample == 24 || h.BitsPerSample == 32,
          "the container width is one the converter carries");
  Require(h.BlockAlign == h.Channels * h.BitsPerSample / 8, "a frame is Channels samples of the container width");
  Require(std::uint64_t{wav.DataPos} + wav.DataSize <= file_size, "the data chunk lies inside the file");
  Require(wav.SampleCount == wav.DataSize / h.BlockAlign, "SampleCount counts whole frames");
}

// The buffer is sized exactly as the WAV-to-NCW conversion sizes it, so any
// write beyond it shows under AddressSanitizer.
Bytes ReadSamples(TWavParser& wav) {
  const WavHeaderRecord& h = wav.WavHeader;
  Bytes samples(std::size_t{h.Channels} * wav.SampleCount * (h.BitsPerSample / 8u));
  Require(wav.ReadData(samples.data()), "ReadData succeeds after a successful parse of an unchanged stream");
  return samples;
}

Bytes WriteWav(const TWavParser& format, const Bytes& samples) {
  TWavParser wav;
  wav.WavHeader.FormatTag = format.WavHeader.FormatTag;
  wav.WavHeader.Channels = format.WavHeader.Channels;
  wav.WavHeader.SampleRate = format.WavHeader.SampleRate;
  wav.WavHeader.AvgBytesPerSec = format.WavHeader.AvgBytesPerSec;
  wav.WavHeader.BlockAlign = format.WavHeader.BlockAlign;
  wav.WavHeader.BitsPerSample = format.WavHeader.BitsPerSample;
  wav.DataSize = static_cast<std::uint32_t>(samples.size());
  wav.SampleCount = format.SampleCount;
  MemoryStream written;
  Require(wav.CreateWavStream(written), "a memory output can always be created");
  Require(wav.WriteData(samples.data(), static_cast<std::int32_t>(samples.size())), "writing to memory succeeds");
  Require(wav.CloseFile(), "a complete output closes without error");
  return written.Data();
}

void CheckRoundTrip(const TWavParser& original, const Bytes& samples) {
  const Bytes file = WriteWav(original, samples);
  TWavParser again;
  again.OpenStream(std::make_unique<MemoryStream>(file));
  Require(again.ParseHeader(), "a written WAV file is accepted by the reader");
  Require(again.Extensible == original.Extensible, "the header form is kept");
  Require(again.WavHeader.Channels == original.WavHeader.Channels &&
              again.WavHeader.SampleRate == original.WavHeader.SampleRate &&
              again.WavHeader.BitsPerSample == original.WavHeader.BitsPerSample &&
              again.SampleCount == original.SampleCount,
          "the format reads back unchanged");
  Require(ReadSamples(again) == samples, "the samples read back unchanged");
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const Bytes bytes(data, data + size);
  TWavParser wav;
  wav.OpenStream(std::make_unique<MemoryStream>(bytes));
  if (!wav.ParseHeader()) {
    Require(wav.HasError && !wav.ErrorMessage.empty(), "a refused file has a reason");
    return 0;
  }
  CheckAcceptedFormat(wav, size);
  const Bytes samples = ReadSamples(wav);
  Require(std::equal(samples.begin(), samples.end(), bytes.begin() + wav.DataPos),
          "the samples are the data chunk's bytes, unchanged");
  CheckRoundTrip(wav, samples);
  return 0;
}
