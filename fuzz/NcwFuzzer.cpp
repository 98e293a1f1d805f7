// Fuzz target: the NCW container, the decoder and the WAV export on arbitrary
// bytes. Whatever the bytes, a refusal is a zorvik::Error (anything else
// escapes and counts as a crash); a decoded file holds exactly Channels x
// SampleCount samples of its width; a refused export leaves no file; and an
// exported mono or stereo file reads back with exactly the decoded samples;
// and decoding block by block straight into a WAV file ends as decoding whole
// and exporting does.
// Byte 32, the first of the header's uninterpreted bytes, chooses the
// standard (even) or extensible (odd) WAV header.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "fuzz/FuzzSupport.h"
#include "platform/Error.h"
#include "platform/Stream.h"
#include "wav/WAVParser3.h"

namespace zorvik::fuzz {
namespace {

namespace fs = std::filesystem;

// The fuzzer's own budget for decoded samples. A tiny file may legitimately
// ask for up to 4 GiB of zero frames; decoding that on every such input
// would only measure memset. Headers within the budget take the same paths.
constexpr std::uint64_t kMaxDecodedBytes = std::uint64_t{1} << 18;
constexpr unsigned kDecoderChannels = 6;

const SampleArray* SamplesOfWidth(const TNCWParser& ncw) {
  switch (ncw.Header.BitsPerSample) {
    case 8: return &ncw.Samples8;
    case 16: return &ncw.Samples16;
    case 24: return &ncw.Samples24;
    case 32: return &ncw.Samples32;
    default: return nullptr;
  }
}

bool NoSamples(const TNCWParser& ncw) {
  return ncw.Samples8.Length() == 0 && ncw.Samples16.Length() == 0 && ncw.Samples24.Length() == 0 &&
         ncw.Samples32.Length() == 0;
}

bool WithinBudget(const TNCWHeader& h) {
  if (h.Channels > kDecoderChannels) return true;  // refused before anything is allocated
  return std::uint64_t{h.Channels} * (h.BitsPerSample / 8u) * h.SampleCount <= kMaxDecodedBytes;
}

// The decoder's refusal, or empty when it decoded the file.
std::string Decode(TNCWParser& ncw) {
  try {
    ncw.Decode();
  } catch (const Error& e) {
    Require(NoSamples(ncw), "a refused file leaves no half-decoded samples");
    return e.what();
  }
  const SampleArray* samples = SamplesOfWidth(ncw);
  if (!samples) {
    Require(NoSamples(ncw), "an unsupported width decodes nothing");
  } else {
    Require(samples->Length() == std::size_t{ncw.Header.Channels} * ncw.Header.SampleCount,
            "the array holds Channels x SampleCount samples");
  }
  return {};
}

void CheckExported(const TNCWParser& ncw, const std::string& name) {
  const SampleArray* samples = SamplesOfWidth(ncw);
  Require(samples != nullptr, "only supported widths export");
  TWavParser wav;
  wav.OpenFile(name);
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
  std::vector<std::uint8_t> data(samples->ByteSize());
  Require(wav.ReadData(data.data()), "the exported samples can be read");
  Require(data == std::vector<std::uint8_t>(samples->Data(), samples->Data() + samples->ByteSize()),
          "the exported samples are the decoded ones");
}

// The refusal's message, or empty when the file was saved.
std::string Export(TNCWParser& ncw, const std::string& name) {
  fs::remove(name);
  try {
    if (ncw.Header.Reserved[0] & 1) {
      ncw.SaveToWavExtensible(name);
    } else {
      ncw.SaveToWav(name);
    }
  } catch (const Error& e) {
    Require(!fs::exists(name), "a refused export leaves no file");
    return e.what();
  }
  CheckExported(ncw, name);
  return {};
}

// Decoding block by block straight into a WAV file: the refusal's message, or
// empty when the file was saved.
std::string DecodeToWav(TNCWParser& ncw, const std::string& name) {
  try {
    if (ncw.Header.Reserved[0] & 1) {
      ncw.DecodeToWavExtensible(name);
    } else {
      ncw.DecodeToWav(name);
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
  static const ScratchDir scratch;
  TNCWParser ncw;
  ncw.Clear();
  try {
    ncw.LoadFromStream(std::make_unique<MemoryStream>(std::vector<std::uint8_t>(data, data + size)));
  } catch (const Error&) {
    return 0;
  }
  if (!WithinBudget(ncw.Header)) return 0;
  // Decoding whole and exporting, then decoding block by block straight into
  // a file, must end alike: the same refusal, or the same bytes.
  std::string whole = Decode(ncw);
  if (whole.empty()) whole = Export(ncw, scratch / "out.wav");
  const std::string streamed = DecodeToWav(ncw, scratch / "streamed.wav");
  Require(streamed == whole, "decoding block by block refuses what decoding whole refuses, with its message");
  if (whole.empty()) {
    Require(ReadAll(scratch / "out.wav") == ReadAll(scratch / "streamed.wav"),
            "decoding block by block writes the bytes of decoding whole");
  }
  return 0;
}
