// Encoding straight from a WAV file into an NCW file, and decoding straight
// from an NCW file into a WAV file, block by block on several threads: the
// same bytes and the same refusals as the whole-file steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"
#include "wav/WAVParser3.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A reader standing at the start of the given sample bytes, as ParseHeader
// leaves one; the format fields are set by hand, so that every channel
// count the encoder takes can be tried.
void OpenSamples(TWavParser& wav, const WavFormat& format, const Bytes& samples) {
  ASSERT_TRUE(wav.OpenStream(std::make_unique<MemoryStream>(samples)));
  wav.WavHeader.Channels = format.channels;
  wav.WavHeader.BitsPerSample = format.bits;
  wav.WavHeader.SampleRate = format.rate;
  wav.SampleCount = format.frames;
}

// The NCW file the whole-file steps make on one thread.
Bytes EncodedInOneGo(const WavFormat& format, const Bytes& samples) {
  TWavParser wav;
  OpenSamples(wav, format, samples);
  TNCWParser ncw;
  ncw.Threads = 1;
  SampleArray& array = *ncw.SamplesOfWidth(format.bits);
  array.SetLength(samples.size() / array.ElementSize());
  std::copy(samples.begin(), samples.end(), array.Data());
  ncw.Encode(wav);
  MemoryStream out;
  ncw.SaveToStream(out);
  return out.Data();
}

// The WAV file the whole-file steps make of an NCW file on one thread.
Bytes DecodedInOneGo(const TempDir& dir, const Bytes& ncw_bytes, bool extensible) {
  TNCWParser ncw;
  ncw.Threads = 1;
  LoadBytes(ncw, ncw_bytes);
  ncw.Decode();
  const std::string name = dir / "one-go.wav";
  extensible ? ncw.SaveToWavExtensible(name) : ncw.SaveToWav(name);
  return ReadFileBytes(name);
}

Bytes DecodedByBlocks(const TempDir& dir, const Bytes& ncw_bytes, bool extensible, unsigned threads) {
  TNCWParser ncw;
  ncw.Threads = threads;
  LoadBytes(ncw, ncw_bytes);
  const std::string name = dir / "by-blocks.wav";
  extensible ? ncw.DecodeToWavExtensible(name) : ncw.DecodeToWav(name);
  return ReadFileBytes(name);
}

// Turns a refusal into text that a test can compare. Only Error is caught; an exception of another
// type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  // No expected message equals this text, so an action that wrongly succeeds fails the comparison.
  return "(no error)";
}

class NcwStreaming : public ::testing::Test {
 protected:
  TempDir dir_;
};

// Frames for three and a half chunks of the smallest size (64 KiB of
// samples), so that threads share the file and the last chunk is short.
std::uint32_t SeveralChunks(unsigned bytes, unsigned channels) {
  const std::uint32_t chunk_blocks = std::max(1u, 65536u / (512u * bytes * channels));
  return chunk_blocks * 512 * 7 / 2 + 17;
}

// Threads matter only once a file makes several chunks.
std::vector<unsigned> ThreadCounts(std::uint32_t frames) {
  return frames > 513 ? std::vector<unsigned>{1, 3, 0} : std::vector<unsigned>{0};
}

TEST_F(NcwStreaming, GivesTheBytesOfTheWholeFileStepsForEveryLayout) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    for (const std::uint16_t channels : {1, 2, 5}) {
      for (const std::uint32_t frames : {0u, 1u, 513u, SeveralChunks(bits / 8, channels)}) {
        for (const unsigned threads : ThreadCounts(frames)) {
          SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " +
                       std::to_string(frames) + " frames, " + std::to_string(threads) + " threads");
          const WavFormat format{.channels = channels, .bits = bits, .frames = frames, .seed = frames + bits};
          const Bytes samples = MakeSampleBytes(format);
          TWavParser wav;
          OpenSamples(wav, format, samples);
          TNCWParser ncw;
          ncw.Threads = threads;
          ASSERT_TRUE(ncw.EncodeToFile(wav, dir_ / "out.ncw"));
          const Bytes encoded = ReadFileBytes(dir_ / "out.ncw");
          ASSERT_EQ(encoded, EncodedInOneGo(format, samples));
          // Both headers across the layouts; the header is written apart from the samples.
          const bool extensible = (bits / 8 + channels) % 2 == 1;
          EXPECT_EQ(DecodedByBlocks(dir_, encoded, extensible, threads), DecodedInOneGo(dir_, encoded, extensible));
        }
      }
    }
  }
}

// Stereo 16-bit raw blocks whose samples tell block and frame apart.
NcwFileLayout NumberedBlocks(std::size_t blocks) {
  NcwFileLayout layout{.Channels = 2, .SampleCount = static_cast<std::uint32_t>(blocks * 512)};
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::vector<std::uint32_t> left, right;
    for (std::uint32_t f = 0; f < 512; ++f) {
      left.push_back(b * 512 + f);
      right.push_back(0u - b);
    }
    layout.Blocks.push_back({{.BitWidth = -16, .Payload = RawPayload(2, left)},
                             {.BitWidth = -16, .Payload = RawPayload(2, right)}});
  }
  return layout;
}

// Overwrites four bytes in place, so `at + 4` must not exceed the file's size.
void PatchLE32(Bytes& file, std::size_t at, std::uint32_t value) { StoreLE32(file.data() + at, value); }

TEST_F(NcwStreaming, DecodesOddTablesLikeTheWholeFileSteps) {
  const std::size_t blocks = 150;
  const Bytes plain = BuildNcw(NumberedBlocks(blocks));
  const std::size_t table = kNcwHeaderSize;

  Bytes reversed = plain;  // blocks read back to front
  for (std::size_t b = 0; b < blocks; ++b) {
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(table + 4 * (blocks - 1 - b)), 4,
                reversed.begin() + static_cast<std::ptrdiff_t>(table + 4 * b));
  }
  Bytes repeated = plain;  // every block is block 7
  for (std::size_t b = 0; b < blocks; ++b) {
    std::copy_n(plain.begin() + static_cast<std::ptrdiff_t>(table + 4 * 7), 4,
                repeated.begin() + static_cast<std::ptrdiff_t>(table + 4 * b));
  }
  Bytes longer = plain;  // frames beyond the table's blocks are zero
  PatchLE32(longer, kSampleCountAt, static_cast<std::uint32_t>(blocks * 512 + 70000));
  Bytes shorter = plain;  // the last block used only in part
  PatchLE32(shorter, kSampleCountAt, 100 * 512 + 17);

  const std::pair<const char*, const Bytes*> files[] = {
      {"plain", &plain}, {"reversed", &reversed}, {"repeated", &repeated}, {"longer", &longer}, {"shorter", &shorter}};
  for (const auto& [name, file] : files) {
    for (const unsigned threads : {1u, 4u}) {
      EXPECT_EQ(DecodedByBlocks(dir_, *file, false, threads), DecodedInOneGo(dir_, *file, false))
          << name << ", " << threads << " threads";
    }
  }
}

TEST_F(NcwStreaming, ReportsTheFirstBadBlockWhereverItLies) {
  NcwFileLayout layout = NumberedBlocks(150);
  layout.Blocks[140][1].BitWidth = 17;
  layout.Blocks[90][0].BitWidth = -8;
  const Bytes file = BuildNcw(layout);
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_EQ(ErrorOf([&] { DecodedByBlocks(dir_, file, false, threads); }),
              "NCWPARSER.Decode: Raw block width differs from BitsPerSample");
    TNCWParser ncw;
    ncw.Threads = threads;
    LoadBytes(ncw, file);
    EXPECT_EQ(ErrorOf([&] { ncw.Decode(); }), "NCWPARSER.Decode: Raw block width differs from BitsPerSample");
    EXPECT_EQ(ncw.Samples16.Length(), 0u);
  }
  Bytes cut = BuildNcw(NumberedBlocks(150));
  cut.resize(cut.size() - 100);
  EXPECT_EQ(ErrorOf([&] { DecodedByBlocks(dir_, cut, false, 4); }), "NCWPARSER.Decode: File ends inside a block");
}

TEST_F(NcwStreaming, RefusesBeforeMakingAFile) {
  const std::string out = dir_ / "out";
  NcwFileLayout twelve_bits = NumberedBlocks(1);
  twelve_bits.BitsPerSample = 12;
  Bytes seven_channels = BuildNcw(NumberedBlocks(1));
  seven_channels[kChannelsAt] = 7;
  const std::pair<Bytes, std::string> ncw_cases[] = {
      {BuildNcw(twelve_bits), "NCWPARSER.SaveToWav: Unsupported BitsPerSample"},
      {seven_channels, "NCWPARSER: Unsupported number of channels (1 to 6 are supported)"},
  };
  for (const auto& [file, message] : ncw_cases) {
    TNCWParser ncw;
    LoadBytes(ncw, file);
    EXPECT_EQ(ErrorOf([&] { ncw.DecodeToWav(out); }), message);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  TNCWParser unloaded;
  EXPECT_EQ(ErrorOf([&] { unloaded.DecodeToWav(out); }), "NCWPARSER.Decode: No file loaded");

  const std::pair<WavFormat, std::string> wav_cases[] = {
      {{.channels = 6, .frames = 10}, "NCWPARSER.Encode: Unsupported number of channels"},
      {{.channels = 2, .bits = 12, .frames = 10}, "NCWPARSER.Encode: Unsupported BitsPerSample"},
  };
  for (const auto& [format, message] : wav_cases) {
    TWavParser wav;
    OpenSamples(wav, format, Bytes(40));
    TNCWParser ncw;
    EXPECT_EQ(ErrorOf([&] { ncw.EncodeToFile(wav, out); }), message);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(NcwStreaming, AWavFileThatShrankIsReportedByTheReader) {
  const WavFormat format{.frames = 200000};
  for (const unsigned threads : {1u, 4u}) {
    WriteWavFile(dir_ / "in.wav", format);
    TWavParser wav;
    ASSERT_TRUE(wav.OpenFile(dir_ / "in.wav"));
    ASSERT_TRUE(wav.ParseHeader());
    std::filesystem::resize_file(dir_ / "in.wav", 600000);
    TNCWParser ncw;
    ncw.Threads = threads;
    EXPECT_FALSE(ncw.EncodeToFile(wav, dir_ / "out.ncw"));
    EXPECT_EQ(wav.ErrorMessage, "Error while reading the file");
  }
}

}  // namespace
}  // namespace zorvik::test
