// The comparison of one original WAV file with its converted counterpart: a
// table of counterparts that each differ from the original in one respect
// only, so that each case fails when the check of that respect is weakened,
// and the chunks that each kind of counterpart carries.

#include "compare/SampleComparison.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compare/CompareFixtures.h"
#include "codec/NCWParser3.h"
#include "platform/Stream.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Chunks = std::vector<std::string>;

// Stereo 16-bit samples of more than the 1 MiB compared at once, so that a
// difference in the last byte lies in a later piece than the first.
const WavFormat kFormat{2, 16, 44100, 300'000, 7};

// The program's NCW to WAV conversion, with the 68-byte header.
Bytes ExtensibleWavOf(const Bytes& ncw_bytes) {
  TNCWParser ncw;
  ncw.LoadFromStream(std::make_unique<MemoryStream>(ncw_bytes));
  MemoryStream out;
  ncw.SaveToWavExtensible(out);
  return out.Data();
}

Bytes Samples() { return MakeSampleBytes(kFormat); }
Bytes Original() { return MakeWavBytes(kFormat, Samples()); }

WavFormat With(std::function<void(WavFormat&)> change) {
  WavFormat format = kFormat;
  change(format);
  return format;
}

Bytes LastByteChanged() {
  Bytes samples = Samples();
  samples.back() ^= 1;
  return samples;
}

Bytes FirstFrames(std::uint32_t frames) {
  const Bytes samples = Samples();
  return Bytes(samples.begin(), samples.begin() + frames * 4);
}

struct Case {
  const char* name;
  std::function<Bytes()> original;
  const char* counterpart_name;  // its extension tells an NCW file from a WAV file
  std::function<Bytes()> counterpart;
  std::string difference;  // the beginning of it; empty: the samples are equal
  Chunks not_carried;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::string kNotDecoded = "zorvik could not decode it:\n    ";

const Case kCases[] = {
    {"NcwOfTheSamples", Original, "c.ncw", [] { return NcwOf(Original()); }, "", {}},
    {"WavWithTheOtherHeader", Original, "c.wav", [] { return ExtensibleWavOf(NcwOf(Original())); }, "", {}},
    {"WavInUpperCaseNcwName", Original, "c.NCW", [] { return NcwOf(Original()); }, "", {}},
    // The same bytes as mono 32-bit samples: the channels alone tell them apart.
    {"ChannelsDiffer", Original, "c.wav",
     [] { return MakeWavBytes(With([](WavFormat& f) { f.channels = 1, f.bits = 32; }), Samples()); },
     "channels, sample rate or length differ", {}},
    {"SampleRateDiffers", Original, "c.ncw",
     [] { return NcwOf(MakeWavBytes(With([](WavFormat& f) { f.rate = 48000; }), Samples())); },
     "channels, sample rate or length differ", {}},
    {"ShorterByOneFrame", Original, "c.ncw",
     [] { return NcwOf(MakeWavBytes(With([](WavFormat& f) { f.frames -= 1; }), FirstFrames(kFormat.frames - 1))); },
     "channels, sample rate or length differ", {}},
    {"OriginalShorterByOneFrame",
     [] { return MakeWavBytes(With([](WavFormat& f) { f.frames -= 1; }), FirstFrames(kFormat.frames - 1)); }, "c.wav",
     Original, "channels, sample rate or length differ", {}},
    {"SampleWidthDiffers", Original, "c.ncw",
     [] { return NcwOf(MakeWavBytes(With([](WavFormat& f) { f.bits = 24; }))); }, "samples differ", {}},
    {"LastSampleByteDiffersInNcw", Original, "c.ncw",
     [] { return NcwOf(MakeWavBytes(kFormat, LastByteChanged())); }, "samples differ", {}},
    {"LastSampleByteDiffersInWav", Original, "c.wav", [] { return MakeWavBytes(kFormat, LastByteChanged()); },
     "samples differ", {}},
    {"NoNcwFile", Original, "c.ncw", [] { return Bytes(200, 0x11); }, kNotDecoded + "Wrong file signature", {}},
    {"NcwCutShort", Original, "c.ncw",
     [] {
       Bytes ncw = NcwOf(Original());
       ncw.resize(ncw.size() / 2);
       return ncw;
     },
     kNotDecoded + "NCWPARSER.Decode: ", {}},
    {"OriginalNoWav", [] { return Bytes(100, 0x22); }, "c.ncw", [] { return NcwOf(Original()); },
     "cannot read it: Wrong format or bad file header (RIFF)", {}},
    {"CounterpartNoWav", Original, "c.wav", [] { return Bytes(100, 0x22); },
     "cannot read c.wav: Wrong format or bad file header (RIFF)", {}},
    // The chunks an NCW file cannot carry, and those a WAV file does or not.
    {"NcwCarriesNoChunk", [] { return WithChunks(Original(), {"smpl", "cue ", "LIST"}); }, "c.ncw",
     [] { return NcwOf(Original()); }, "", {"smpl", "cue ", "LIST"}},
    {"WavCopyCarriesEveryChunk", [] { return WithChunks(Original(), {"smpl", "LIST"}); }, "c.wav",
     [] { return WithChunks(Original(), {"LIST", "smpl"}); }, "", {}},
    {"WavCarriesSomeChunks", [] { return WithChunks(Original(), {"smpl", "cue ", "LIST"}); }, "c.wav",
     [] { return WithChunks(Original(), {"smpl"}); }, "", {"cue ", "LIST"}},
    {"PaddingIsNoChunkToKeep", [] { return WithChunks(Original(), {"JUNK", "fact"}); }, "c.ncw",
     [] { return NcwOf(Original()); }, "", {}},
    // Where the samples differ, that is what counts.
    {"SamplesDifferWhereChunksAreNotCarried", [] { return WithChunks(Original(), {"smpl"}); }, "c.ncw",
     [] { return NcwOf(MakeWavBytes(kFormat, LastByteChanged())); }, "samples differ", {}},
};

class Comparison : public ::testing::TestWithParam<Case> {};

TEST_P(Comparison, FindsTheOneRespectInWhichTheFilesDiffer) {
  const Case& c = GetParam();
  TempDir dir;
  WriteFileBytes(dir / "o.wav", c.original());
  WriteFileBytes(dir / c.counterpart_name, c.counterpart());
  const SampleComparison result = CompareSamples(dir / "o.wav", dir / c.counterpart_name);
  if (c.difference.empty()) {
    EXPECT_EQ(result.Difference, "");
  } else {
    EXPECT_EQ(result.Difference.substr(0, c.difference.size()), c.difference) << result.Difference;
  }
  EXPECT_EQ(result.NotCarried, c.not_carried);
}

INSTANTIATE_TEST_SUITE_P(Counterparts, Comparison, ::testing::ValuesIn(kCases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zorvik::test
