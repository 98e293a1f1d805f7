// Fuzz target: the NCW container, the decoder and the WAV export on arbitrary
// bytes. Whatever the bytes, a refusal is a zorvik::Error (anything else
// escapes and counts as a crash); the decoder decodes exactly the files that
// a straightforward decoder written from the format decodes, to the same
// samples, Channels x SampleCount of them; the WAV export, into an open
// stream as the program writes it, refuses what decoding refuses and
// otherwise makes a file that the WAV reader reads back with exactly those
// samples (mono and stereo; more channels it refuses for their number alone).
// Byte 32, the first of the header's uninterpreted bytes, chooses the
// standard (even) or extensible (odd) WAV header.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwReference.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "wav/WAVParser3.h"

namespace zorvik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The fuzzer's own budget for decoded samples. A tiny file may legitimately
// ask for up to 4 GiB of zero frames; decoding that on every such input
// would only measure memset. Headers within the budget take the same paths.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 18;
constexpr unsigned kDecoderChannels = 6;

bool NoSamples(const TNCWParser& ncw) {
  return ncw.Samples8.Length() == 0 && ncw.Samples16.Length() == 0 && ncw.Samples24.Length() == 0 &&
         ncw.Samples32.Length() == 0;
}

bool WithinBudget(const TNCWHeader& h) {
  if (h.Channels > kDecoderChannels) return true;  // refused before anything is allocated
  return std::uint64_t{h.Channels} * (h.BitsPerSample / 8u) * h.SampleCount <= kMaxDecodedBytes;
}

// The decoded samples, or nothing when the decoder refused the file.
std::optional<Bytes> Decode(TNCWParser& ncw) {
  try {
    ncw.Decode();
  } catch (const Error&) {
    Require(NoSamples(ncw), "a refused file leaves no half-decoded samples");
    return std::nullopt;
  }
  const SampleArray* samples = ncw.SamplesOfWidth(ncw.Header.BitsPerSample);
  if (!samples) {
    Require(NoSamples(ncw), "an unsupported width decodes nothing");
    return Bytes();
  }
  Require(samples->Length() == std::size_t{ncw.Header.Channels} * ncw.Header.SampleCount,
          "the array holds Channels x SampleCount samples");
  return Bytes(samples->Data(), samples->Data() + samples->ByteSize());
}

void CheckExported(const TNCWParser& ncw, const Bytes& file, const Bytes& samples) {
  TWavParser wav;
  wav.OpenStream(std::make_unique<MemoryStream>(file));
  if (ncw.Header.Channels > 2) {
    Require(!wav.ParseHeader() && wav.ErrorMessage == "Only mono and stereo allowed",
            "an export of more than two channels is a WAV file the reader refuses only for its channels");
    return;
  }
  Require(wav.ParseHeader(), "an exported file is accepted by the WAV reader");
  Require(wav.SampleCount == ncw.Header.SampleCount && wav.WavHeader.Channels == ncw.Header.Channels &&
              wav.WavHeader.BitsPerSample == ncw.Header.BitsPerSample &&
              wav.WavHeader.SampleRate == ncw.Header.SampleRate,
          "the exported format is the NCW file's");
  Bytes data(samples.size());
  Require(wav.ReadData(data.data()), "the exported samples can be read");
  Require(data == samples, "the exported samples are the decoded ones");
}

// A sample rate of 0, or a byte rate past 32 bits, is refused by the export.
bool WavStatesRate(const TNCWHeader& header) {
  const std::uint64_t rate = std::uint64_t{header.Channels} * (header.BitsPerSample / 8u) * header.SampleRate;
  return header.SampleRate != 0 && rate <= 0xFFFFFFFFu;
}

// Exports into an open stream; the refusal's message, or empty when saved.
std::string Export(TNCWParser& ncw, MemoryStream& out) {
  try {
    if (ncw.Header.Reserved[0] & 1) {
      ncw.SaveToWavExtensible(out);
    } else {
      ncw.SaveToWav(out);
    }
  } catch (const Error& e) {
    return e.what();
  }
  return {};
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik;
  using namespace zorvik::fuzz;
  const Bytes bytes(data, data + size);
  TNCWParser ncw;
  ncw.Clear();
  try {
    ncw.LoadFromStream(std::make_unique<MemoryStream>(bytes));
  } catch (const Error&) {
    return 0;
  }
  if (!WithinBudget(ncw.Header)) return 0;
  const std::optional<Bytes> decoded = Decode(ncw);
  const bool known_width = ncw.SamplesOfWidth(ncw.Header.BitsPerSample) != nullptr;
  if (known_width) {
    const std::optional<Bytes> reference = test::ReferenceDecode(bytes);
    Require(decoded.has_value() == reference.has_value(), "the decoder refuses exactly the files it cannot decode");
    Require(!decoded || *decoded == *reference, "the decoder gives the samples the format defines");
  }
  MemoryStream out;
  const std::string refusal = Export(ncw, out);
  Require(refusal.empty() == (decoded.has_value() && known_width && WavStatesRate(ncw.Header)),
          "the export refuses what decoding refuses, and a rate no WAV header states");
  if (refusal.empty()) CheckExported(ncw, out.Data(), *decoded);
  return 0;
}
