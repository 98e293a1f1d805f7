// The NCW decoder, on small hand-built NCW files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/Error.h"
#include "support/NcwFixture.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// The sample array of the file's width as bytes.
std::vector<std::uint8_t> SampleBytes(const TNCWParser& parser) {
  // The header's width picks the array, and a width other than 8, 16 or 24 falls to Samples32, so
  // a test that expects an empty result looks at that one array only.
  const SampleArray* array = nullptr;
  switch (parser.Header.BitsPerSample) {
    case 8: array = &parser.Samples8; break;
    case 16: array = &parser.Samples16; break;
    case 24: array = &parser.Samples24; break;
    default: array = &parser.Samples32; break;
  }
  return std::vector<std::uint8_t>(array->Data(), array->Data() + array->ByteSize());
}

std::vector<std::int16_t> Samples16(const TNCWParser& parser) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < parser.Samples16.Length(); ++i) {
    samples.push_back(static_cast<std::int16_t>(LoadLE16(parser.Samples16.Data() + 2 * i)));
  }
  return samples;
}

// A raw channel block whose header carries the negated width: 2 bytes per sample give BitWidth
// -16. Tests list only the leading samples and count on silence for the rest of the block's 512.
ChannelBlockLayout Raw(unsigned bytes, const std::vector<std::uint32_t>& samples) {
  return {.BitWidth = static_cast<std::int16_t>(-8 * static_cast<int>(bytes)), .Payload = RawPayload(bytes, samples)};
}

class NcwDecodeTest : public ::testing::Test {
 protected:
  // Loading has to come first, since Decode works on the file the parser holds. The result stays
  // in parser_ for the test to read.
  void Decode(const NcwFileLayout& layout) {
    LoadBytes(parser_, BuildNcw(layout));
    parser_.Decode();
  }

  TNCWParser parser_;
};

// M + S and M - S are kept modulo 2^N, not clamped. In 16 bits, 1000 and 200 give 1200 = 0x04B0
// and 800 = 0x0320, low byte first; 32767 + 1 becomes 0x8000, which is -32768, while 32767 - 1 is
// 0x7FFE.
TEST_F(NcwDecodeTest, MidSideWrapsAtEverySampleWidth) {
  struct Case {
    std::uint16_t Bits;
    std::uint32_t Mid;
    std::uint32_t Side;
    std::vector<std::uint8_t> Frame;  // M + S, then M - S
  };
  const std::vector<Case> cases = {
      {16, 1000, 200, {0xB0, 0x04, 0x20, 0x03}},
      {16, 32767, 1, {0x00, 0x80, 0xFE, 0x7F}},
      {24, 8388607, 1, {0x00, 0x00, 0x80, 0xFE, 0xFF, 0x7F}},
      {24, 0, 1, {0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF}},
      {8, 0x7F, 1, {0x80, 0x7E}},
      {32, 0x7FFFFFFF, 1, {0x00, 0x00, 0x00, 0x80, 0xFE, 0xFF, 0xFF, 0x7F}},
  };
  for (const Case& c : cases) {
    const unsigned bytes = c.Bits / 8u;
    // The pair sits at frame 300 of the block, behind silence.
    std::vector<std::uint32_t> mid(301), side(301);
    mid[300] = c.Mid;
    side[300] = c.Side;
    ChannelBlockLayout sideBlock = Raw(bytes, side);
    // The second of the two channel blocks carries the flag, because the decoder takes it from the
    // last one. Without it the frame would come back as plain M and S.
    sideBlock.MidSide = 1;
    TNCWParser parser;
    LoadBytes(parser, BuildNcw({.Channels = 2, .BitsPerSample = c.Bits, .SampleCount = 512,
                                .Blocks = {{Raw(bytes, mid), sideBlock}}}));
    parser.Decode();
    const std::vector<std::uint8_t> samples = SampleBytes(parser);
    ASSERT_EQ(samples.size(), 512u * 2 * bytes);
    const auto frame = samples.begin() + 300 * 2 * bytes;
    EXPECT_THAT(std::vector<std::uint8_t>(frame, frame + 2 * bytes), ElementsAreArray(c.Frame)) << c.Bits;
  }
}

// The flag sits on channel 0 alone, so both values pass through as they are; honouring it would
// give 1200 and 800.
TEST_F(NcwDecodeTest, OnlyTheLastChannelBlockFlagsMidSide) {
  ChannelBlockLayout mid = Raw(2, {1000});
  mid.MidSide = 1;
  Decode({.Channels = 2, .SampleCount = 1, .Blocks = {{mid, Raw(2, {200})}}});
  EXPECT_THAT(Samples16(parser_), ElementsAre(1000, 200));
}

// Width 0 means raw at the file's own width, the same layout as -16 here. The expected order is by
// frame: 5 and 7, then 0xFFFF as -1 and 8.
TEST_F(NcwDecodeTest, RawBlocksOfWidthZeroAndMinusBitsPerSample) {
  // BaseValue is ignored in raw blocks, and so is the block signature.
  ChannelBlockLayout zero = {.BaseValue = 777, .BitWidth = 0, .Payload = RawPayload(2, {5, 0xFFFF})};
  ChannelBlockLayout minus = Raw(2, {7, 8});
  minus.Signature = {0, 0, 0, 0};
  Decode({.Channels = 2, .SampleCount = 2, .Blocks = {{zero, minus}}});
  EXPECT_THAT(Samples16(parser_), ElementsAre(5, 7, -1, 8));
}

// Sample 0 is the base, and each later one adds the next difference modulo 2^N. At 16 bits: 32760
// = 0x7FF8, + 15 = 0x8007, - 16 = 0x7FF7, + 3 = 0x7FFA. Differences not listed are zero, so the
// last value holds to the end of the block.
TEST_F(NcwDecodeTest, DeltaBlocksAtEveryWidth) {
  struct Case {
    std::uint16_t Bits;
    std::int16_t Width;
    std::int32_t Base;
    std::vector<std::int32_t> Deltas;
    std::vector<std::uint32_t> Samples;  // first samples of channel 0
  };
  const std::vector<Case> cases = {
      {8, 3, -128, {1, -4}, {0x80, 0x81, 0x7D, 0x7D}},
      {16, 5, 32760, {15, -16, 3}, {0x7FF8, 0x8007, 0x7FF7, 0x7FFA}},
      {24, 24, -8388608, {-1, 2}, {0x800000, 0x7FFFFF, 0x800001, 0x800001}},
      {32, 1, 0x7FFFFFFF, {-1, 0}, {0x7FFFFFFF, 0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFE}},
      {32, 32, 5, {INT32_MIN}, {5, 0x80000005u, 0x80000005u, 0x80000005u}},
  };
  for (const Case& c : cases) {
    const unsigned bytes = c.Bits / 8u;
    ChannelBlockLayout delta = {.BaseValue = c.Base, .BitWidth = c.Width, .Payload = DeltaPayload(c.Width, c.Deltas)};
    // Channel 1 reads right only if channel 0's payload was 64 x Width bytes.
    TNCWParser parser;
    LoadBytes(parser, BuildNcw({.Channels = 2, .BitsPerSample = c.Bits, .SampleCount = 512,
                                .Blocks = {{delta, Raw(bytes, {42})}}}));
    parser.Decode();
    const std::vector<std::uint8_t> samples = SampleBytes(parser);
    ASSERT_EQ(samples.size(), 512u * 2 * bytes);
    // Rebuilds one sample of channel 0 from its little-endian bytes without sign extension, to
    // compare directly with the unsigned values in the table. A frame takes 2 * bytes because the
    // file is stereo.
    auto channel0 = [&](std::size_t frame) {
      std::uint32_t value = 0;
      for (unsigned b = 0; b < bytes; ++b) value |= std::uint32_t{samples[frame * 2 * bytes + b]} << (8 * b);
      return value;
    };
    std::vector<std::uint32_t> first;
    for (std::size_t f = 0; f < c.Samples.size(); ++f) first.push_back(channel0(f));
    EXPECT_THAT(first, ElementsAreArray(c.Samples)) << c.Bits << " bits, width " << c.Width;
    EXPECT_EQ(channel0(511), c.Samples.back()) << c.Bits << " bits: the running sum holds to the last frame";
    EXPECT_EQ(samples[bytes], 42) << c.Bits << " bits: channel 1";
  }
}

TEST_F(NcwDecodeTest, StopsAfterSampleCountFrames) {
  // 1000 frames: all of block 0, 488 frames of block 1.
  std::vector<std::uint32_t> first(512), second(512);
  for (std::uint32_t i = 0; i < 512; ++i) {
    first[i] = i;
    second[i] = 1000 + i;
  }
  Decode({.SampleCount = 1000, .Blocks = {{Raw(2, first)}, {Raw(2, second)}}});
  const std::vector<std::int16_t> samples = Samples16(parser_);
  ASSERT_EQ(samples.size(), 1000u);
  EXPECT_EQ(samples[511], 511);
  EXPECT_EQ(samples[512], 1000);
  // Frame 999 is entry 999 - 512 = 487 of the second block, hence 1000 + 487.
  EXPECT_EQ(samples[999], 1487);
}

// No offset between signed and unsigned is applied: the base -128 comes out as byte 0x80, and the
// difference of 1 makes the next one 0x81. Only frames 512 and 513 come from the second block.
TEST_F(NcwDecodeTest, EightBitSamplesAreBytesUnchanged) {
  Decode({.BitsPerSample = 8, .SampleCount = 514,
          .Blocks = {{Raw(1, {0x80, 0x00, 0xFF})}, {{.BaseValue = -128, .BitWidth = 2, .Payload = DeltaPayload(2, {1})}}}});
  const std::vector<std::uint8_t> samples = SampleBytes(parser_);
  ASSERT_EQ(samples.size(), 514u);
  EXPECT_THAT(std::vector<std::uint8_t>(samples.begin(), samples.begin() + 3), ElementsAre(0x80, 0x00, 0xFF));
  EXPECT_THAT(std::vector<std::uint8_t>(samples.begin() + 512, samples.end()), ElementsAre(0x80, 0x81));
}

// A width of 12 is not an error here: Decode returns without throwing and leaves all four arrays
// empty.
TEST_F(NcwDecodeTest, UnsupportedSampleWidthDecodesNothing) {
  Decode({.BitsPerSample = 12, .SampleCount = 1, .Blocks = {{Raw(2, {1})}}});
  EXPECT_EQ(parser_.Samples8.Length() + parser_.Samples16.Length() + parser_.Samples24.Length() +
                parser_.Samples32.Length(),
            0u);
}

// Each refusal happens before a sample is stored: the array stays empty.
TEST(NcwDecodeRefusalTest, RefusesFilesOutsideTheDecodersLimits) {
  const std::string exceeds = "NCWPARSER.Decode: Block bit width exceeds BitsPerSample";
  const std::string rawWidth = "NCWPARSER.Decode: Raw block width differs from BitsPerSample";
  const std::string midSide = "NCWPARSER.Decode: Mid/side block in a file without two channels";
  const std::string tooLarge = "NCWPARSER: Sample data too large for a sample array";
  const std::string endsInside = "NCWPARSER.Decode: File ends inside a block";
  ChannelBlockLayout flagged = Raw(2, {1});
  flagged.MidSide = 1;
  // Two mono blocks, each of 16 header bytes and 1024 payload bytes. The cuts below count back
  // from the end: 10 bytes leave 1014 of the last payload, and 1030 leave only 10 bytes of the
  // second block's header.
  const NcwFileLayout good = {.SampleCount = 600, .Blocks = {{Raw(2, {1})}, {Raw(2, {2})}}};
  auto cut = [](std::vector<std::uint8_t> file, std::size_t bytes) {
    file.erase(file.end() - static_cast<std::ptrdiff_t>(bytes), file.end());
    return file;
  };
  // Overwrites the table entry of block 0, which lies directly behind the file header, so that the
  // block claims to start far beyond the file.
  auto withTableEntry = [](std::vector<std::uint8_t> file, std::uint32_t value) {
    StoreLE32(file.data() + kNcwHeaderSize, value);
    return file;
  };
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::string Error;
  };
  // In the 6 x 32 bits case the size is 0x0AAAAAAB frames * 24 bytes = 2^32 + 8, which would pass
  // for 8 bytes in 32-bit arithmetic. In the later-block case block 0 is good, and still none of
  // its samples may be left behind.
  const std::vector<Case> cases = {
      {"7 channels", BuildNcw({.Channels = 7}),
       "NCWPARSER: Unsupported number of channels (1 to 6 are supported)"},
      {"width 17 in 16 bits", BuildNcw({.SampleCount = 1, .Blocks = {{{.BitWidth = 17, .Payload = DeltaPayload(17, {})}}}}),
       exceeds},
      {"width -8 in 16 bits", BuildNcw({.SampleCount = 1, .Blocks = {{Raw(1, {1})}}}), rawWidth},
      {"width -32 in 16 bits", BuildNcw({.SampleCount = 1, .Blocks = {{Raw(4, {1})}}}), rawWidth},
      {"bad width in a later block",
       BuildNcw({.SampleCount = 600, .Blocks = {{Raw(2, {1})}, {{.BitWidth = 20, .Payload = DeltaPayload(20, {})}}}}),
       exceeds},
      {"mid/side in mono", BuildNcw({.SampleCount = 1, .Blocks = {{flagged}}}), midSide},
      {"mid/side in 3 channels", BuildNcw({.Channels = 3, .SampleCount = 1, .Blocks = {{Raw(2, {}), Raw(2, {}), flagged}}}),
       midSide},
      {"file ends inside a payload", cut(BuildNcw(good), 10), endsInside},
      {"file ends inside a block header", cut(BuildNcw(good), 1030), endsInside},
      {"block beyond the end", withTableEntry(BuildNcw(good), 0x10000000),
       "NCWPARSER.Decode: Block beyond the end of the file"},
      {"6 x 32 bits overflow", SilentNcw(6, 32, 0x0AAAAAAB), tooLarge},
      // 0x100000000 bytes: one more than a sample array holds.
      {"just beyond the sample array's size", SilentNcw(2, 32, 0x20000000), tooLarge},
  };
  for (const Case& c : cases) {
    TNCWParser parser;
    // Loading stands outside the try block, so these files must load and the refusal has to come
    // from Decode.
    LoadBytes(parser, c.File);
    try {
      parser.Decode();
      ADD_FAILURE() << c.Name << ": decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.Error) << c.Name;
    }
    EXPECT_EQ(SampleBytes(parser).size(), 0u) << c.Name;
  }

  // Nothing is loaded, and the width is set by hand to a supported one, so Decode cannot take the
  // quiet path of an unsupported width and has to throw.
  TNCWParser unloaded;
  unloaded.Header.BitsPerSample = 16;
  EXPECT_THROW(unloaded.Decode(), Error);
}

// The frames handed on, as bytes.
class CollectedFrames final : public FrameTarget {
 public:
  // Appends in the order of the calls, so the comparison also shows that frames arrive in file
  // order when several threads decode.
  void Take(const std::uint8_t* frames, std::size_t bytes) override { data.insert(data.end(), frames, frames + bytes); }
  std::vector<std::uint8_t> data;
};

// A range of frames is the same slice of the whole file's frames, wherever
// it starts and ends: inside a block, on a block's edge, on one thread or
// several.
TEST(NcwDecodeRangeTest, GivesTheSliceOfTheWholeFile) {
  const std::uint32_t frames = SeveralChunks(2, 2);
  const WavFormat format{.channels = 2, .bits = 16, .frames = frames};
  const std::vector<std::uint8_t> samples = MakeSampleBytes(format);
  TNCWParser encoder;
  CopiedSamples source(samples);
  MemoryStream file;
  encoder.Encode(PcmFormat{2, 16, 44100, frames}, source, file);
  const std::vector<std::uint8_t>& whole = samples;

  struct Range {
    std::uint64_t first;
    std::uint64_t count;
  };
  // Among the ranges are an empty one, one that straddles the edge of blocks 0 and 1 (frames 511
  // and 512), one that is exactly block 1, and the last five frames.
  const std::vector<Range> ranges = {{0, 0},          {0, 1},          {511, 2},   {512, 512},
                                     {700, 30000},    {frames - 5, 5}, {0, frames}};
  for (unsigned threads : {1u, 4u}) {
    for (const Range& r : ranges) {
      TNCWParser parser;
      parser.Threads = threads;
      LoadBytes(parser, file.Data());
      CollectedFrames got;
      parser.Decode(got, r.first, r.count);
      // A frame is 2 channels of 2 bytes, so frame 511 starts at byte 2044.
      const auto from = static_cast<std::ptrdiff_t>(4 * r.first);
      const std::vector<std::uint8_t> expected(whole.begin() + from,
                                               whole.begin() + from + static_cast<std::ptrdiff_t>(4 * r.count));
      EXPECT_TRUE(got.data == expected) << r.first << " + " << r.count << " on " << threads << " threads";
    }
  }
  TNCWParser parser;
  LoadBytes(parser, file.Data());
  CollectedFrames none;
  // One range starts right at the end and the other runs one frame past it. Both are refused
  // before the target gets a frame, as the empty buffer afterwards shows.
  for (const Range r : {Range{frames, 1}, Range{1, frames}}) {
    EXPECT_THROW(parser.Decode(none, r.first, r.count), Error) << r.first << " + " << r.count;
  }
  EXPECT_TRUE(none.data.empty());
}

}  // namespace
}  // namespace zorvik::test
