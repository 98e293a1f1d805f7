// The conversions as the program runs them, block by block on several
// threads over streams: WAV samples into an NCW file and an NCW file into a
// WAV file. The same bytes on any number of threads, samples that come back
// unchanged, and the refusals.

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

PcmFormat PcmOf(const WavFormat& format) { return {format.channels, format.bits, format.rate, format.frames}; }

Bytes Encoded(const WavFormat& format, const Bytes& samples, unsigned threads) {
  TNCWParser ncw;
  ncw.Threads = threads;
  CopiedSamples source(samples);
  MemoryStream out;
  ncw.Encode(PcmOf(format), source, out);
  return out.Data();
}

// The program's way: a WAV file read by the WAV reader, into an open stream.
Bytes EncodedFromWav(const WavFormat& format, const Bytes& samples, unsigned threads) {
  TWavParser wav;
  wav.OpenStream(std::make_unique<MemoryStream>(MakeWavBytes(format, samples)));
  EXPECT_TRUE(wav.ParseHeader()) << wav.ErrorMessage;
  TNCWParser ncw;
  ncw.Threads = threads;
  MemoryStream out;
  ncw.Encode(wav, out);
  return out.Data();
}

Bytes DecodedToWav(const Bytes& ncw_bytes, bool extensible, unsigned threads) {
  TNCWParser ncw;
  ncw.Threads = threads;
  LoadBytes(ncw, ncw_bytes);
  MemoryStream out;
  extensible ? ncw.SaveToWavExtensible(out) : ncw.SaveToWav(out);
  return out.Data();
}

Bytes DataOf(const Bytes& wav, bool extensible) {
  return Bytes(wav.begin() + (extensible ? 68 : 44), wav.end());
}

std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Error& e) {
    return e.what();
  }
  return "(no error)";
}

// Threads matter only once a file makes several chunks.
std::vector<unsigned> ThreadCounts(std::uint32_t frames) {
  return frames > 513 ? std::vector<unsigned>{3, 0} : std::vector<unsigned>{0};
}

TEST(NcwStreaming, RoundTripsEveryLayoutWithTheSameBytesOnAnyThreads) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    for (const std::uint16_t channels : {1, 2, 5}) {
      for (const std::uint32_t frames : {0u, 1u, 513u, SeveralChunks(bits / 8, channels)}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, " +
                     std::to_string(frames) + " frames");
        const WavFormat format{.channels = channels, .bits = bits, .frames = frames, .seed = frames + bits};
        const Bytes samples = MakeSampleBytes(format);
        const Bytes encoded = Encoded(format, samples, 1);
        // Both headers across the layouts.
        const bool extensible = (bits / 8 + channels) % 2 == 1;
        const Bytes wav = DecodedToWav(encoded, extensible, 1);
        if (extensible) {
          EXPECT_EQ(DataOf(wav, true), samples);
        } else {
          EXPECT_EQ(wav, MakeWavBytes(format, samples));
        }
        if (channels <= 2) {
          EXPECT_EQ(EncodedFromWav(format, samples, 0), encoded);
        }
        for (const unsigned threads : ThreadCounts(frames)) {
          SCOPED_TRACE(std::to_string(threads) + " threads");
          EXPECT_EQ(Encoded(format, samples, threads), encoded);
          EXPECT_EQ(DecodedToWav(encoded, extensible, threads), wav);
        }
      }
    }
  }
}

// Stereo 16-bit raw blocks whose samples tell block and frame apart.
std::uint32_t LeftSample(std::uint32_t block, std::uint32_t frame) { return block * 512 + frame; }
std::uint32_t RightSample(std::uint32_t block) { return 0u - block; }

NcwFileLayout NumberedBlocks(std::size_t blocks) {
  NcwFileLayout layout{.Channels = 2, .SampleCount = static_cast<std::uint32_t>(blocks * 512)};
  for (std::uint32_t b = 0; b < blocks; ++b) {
    std::vector<std::uint32_t> left, right;
    for (std::uint32_t f = 0; f < 512; ++f) {
      left.push_back(LeftSample(b, f));
      right.push_back(RightSample(b));
    }
    layout.Blocks.push_back({{.BitWidth = -16, .Payload = RawPayload(2, left)},
                             {.BitWidth = -16, .Payload = RawPayload(2, right)}});
  }
  return layout;
}

// The WAV data of `frames` frames whose block k is numbered block source(k);
// frames beyond `blocks` blocks are zero.
Bytes NumberedData(std::size_t blocks, std::size_t frames, const std::function<std::uint32_t(std::size_t)>& source) {
  Bytes data;
  for (std::size_t f = 0; f < frames; ++f) {
    const std::size_t k = f / 512;
    const std::uint32_t left = k < blocks ? LeftSample(source(k), f % 512) : 0;
    const std::uint32_t right = k < blocks ? RightSample(source(k)) : 0;
    data.insert(data.end(), {static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(left >> 8),
                             static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(right >> 8)});
  }
  return data;
}

void PatchLE32(Bytes& file, std::size_t at, std::uint32_t value) { StoreLE32(file.data() + at, value); }

TEST(NcwStreaming, DecodesOddTablesInTableOrder) {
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
  Bytes shorter = BuildNcw(NumberedBlocks(101));  // the last block used only in part
  PatchLE32(shorter, kSampleCountAt, 100 * 512 + 17);

  const auto same = [](std::size_t k) { return static_cast<std::uint32_t>(k); };
  const struct {
    const char* name;
    const Bytes* file;
    Bytes data;
  } cases[] = {
      {"plain", &plain, NumberedData(blocks, blocks * 512, same)},
      {"reversed", &reversed,
       NumberedData(blocks, blocks * 512, [&](std::size_t k) { return static_cast<std::uint32_t>(blocks - 1 - k); })},
      {"repeated", &repeated, NumberedData(blocks, blocks * 512, [](std::size_t) { return 7u; })},
      {"shorter", &shorter, NumberedData(101, 100 * 512 + 17, same)},
  };
  for (const auto& c : cases) {
    for (const unsigned threads : {1u, 4u}) {
      EXPECT_TRUE(DataOf(DecodedToWav(*c.file, false, threads), false) == c.data) << c.name << ", " << threads
                                                                                  << " threads";
    }
  }
}

TEST(NcwStreaming, ReportsTheFirstBadBlockWhereverItLies) {
  NcwFileLayout layout = NumberedBlocks(150);
  layout.Blocks[140][1].BitWidth = 17;
  layout.Blocks[90][0].BitWidth = -8;
  const Bytes file = BuildNcw(layout);
  for (const unsigned threads : {1u, 4u}) {
    EXPECT_EQ(ErrorOf([&] { DecodedToWav(file, false, threads); }),
              "NCWPARSER.Decode: Raw block width differs from BitsPerSample");
    TNCWParser ncw;
    ncw.Threads = threads;
    LoadBytes(ncw, file);
    EXPECT_EQ(ErrorOf([&] { ncw.Decode(); }), "NCWPARSER.Decode: Raw block width differs from BitsPerSample");
    EXPECT_EQ(ncw.Samples16.Length(), 0u);
  }
  Bytes cut = BuildNcw(NumberedBlocks(150));
  cut.erase(cut.end() - 100, cut.end());
  EXPECT_EQ(ErrorOf([&] { DecodedToWav(cut, false, 4); }), "NCWPARSER.Decode: File ends inside a block");
}

TEST(NcwStreaming, RefusesBeforeWritingAnything) {
  TempDir dir;
  const std::string out = dir / "out";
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
    EXPECT_EQ(ErrorOf([&] { ncw.SaveToWav(out); }), message);
    EXPECT_FALSE(std::filesystem::exists(out));
    MemoryStream stream;
    EXPECT_EQ(ErrorOf([&] { ncw.SaveToWavExtensible(stream); }), message);
    EXPECT_EQ(stream.Size(), 0u);
  }
  TNCWParser unloaded;
  EXPECT_EQ(ErrorOf([&] { unloaded.SaveToWav(out); }), "NCWPARSER.Decode: No file loaded");

  const std::pair<PcmFormat, std::string> pcm_cases[] = {
      {{.Channels = 6, .BitsPerSample = 16, .Frames = 10}, "NCWPARSER.Encode: Unsupported number of channels"},
      {{.Channels = 2, .BitsPerSample = 12, .Frames = 10}, "NCWPARSER.Encode: Unsupported BitsPerSample"},
  };
  for (const auto& [format, message] : pcm_cases) {
    const Bytes samples(400);
    CopiedSamples source(samples);
    TNCWParser ncw;
    MemoryStream stream;
    EXPECT_EQ(ErrorOf([&] { ncw.Encode(format, source, stream); }), message);
    EXPECT_EQ(stream.Size(), 0u);
  }
}

// Whichever thread finds a part of the samples missing, the encoding ends
// with the source's reason, given once the threads have stopped.
TEST(NcwStreaming, ASourceThatLacksSamplesEndsTheEncodingWithItsReason) {
  const WavFormat format{.frames = SeveralChunks(2, 2)};
  Bytes samples = MakeSampleBytes(format);
  samples.resize(samples.size() / 2);
  for (const unsigned threads : {1u, 4u}) {
    TNCWParser ncw;
    ncw.Threads = threads;
    CopiedSamples source(samples);
    MemoryStream out;
    try {
      ncw.Encode(PcmOf(format), source, out);
      ADD_FAILURE() << "encoded samples that are missing";
    } catch (const SampleReadError& e) {
      EXPECT_STREQ(e.what(), "NCWPARSER.Encode: Samples could not be read");
    }
  }
}

// Another program may shorten a source while it converts. Cut anywhere
// after its table was loaded, an NCW file ends inside a block, on any thread.
TEST(NcwStreaming, AnNcwFileThatShrankEndsInsideABlock) {
  TempDir dir;
  const std::size_t blocks = 600;  // several chunks
  const Bytes file = BuildNcw(NumberedBlocks(blocks));
  const std::size_t data = kNcwHeaderSize + 4 * (blocks + 1);
  for (const std::size_t cut : {data + 10, file.size() / 2, file.size() - 1}) {
    for (const unsigned threads : {1u, 4u}) {
      WriteFileBytes(dir / "in.ncw", file);
      TNCWParser ncw;
      ncw.Threads = threads;
      ncw.LoadFromFile(dir / "in.ncw");
      std::filesystem::resize_file(dir / "in.ncw", cut);
      MemoryStream out;
      EXPECT_EQ(ErrorOf([&] { ncw.SaveToWav(out); }), "NCWPARSER.Decode: File ends inside a block")
          << cut << " bytes, " << threads << " threads";
    }
  }
}

TEST(NcwStreaming, AWavFileThatShrankIsReportedWithTheReadersReason) {
  TempDir dir;
  const WavFormat format{.frames = 200000};
  for (const unsigned threads : {1u, 4u}) {
    WriteWavFile(dir / "in.wav", format);
    TWavParser wav;
    ASSERT_TRUE(wav.OpenFile(dir / "in.wav"));
    ASSERT_TRUE(wav.ParseHeader());
    std::filesystem::resize_file(dir / "in.wav", 600000);
    TNCWParser ncw;
    ncw.Threads = threads;
    MemoryStream out;
    try {
      ncw.Encode(wav, out);
      ADD_FAILURE() << "encoded a file that shrank";
    } catch (const SampleReadError& e) {
      EXPECT_STREQ(e.what(), "Error while reading the file");
    }
  }
}

}  // namespace
}  // namespace zorvik::test
