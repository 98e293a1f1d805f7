/*
 * Checks what TNCWParser's encoder writes: the file header, the block table, the width chosen for
 * each channel block and the packed bytes. Samples travel as unsigned numbers through
 * EncodeSamples into the parser's array; ChannelBlocks then reads the result straight from the
 * bytes, following the table, and DecodeAllFrames interleaves the channels again for comparison
 * with PaddedInput. ExpectConsistent ties table, header and file size to the frame count. The
 * round trip at the end sends the saved file through a second parser's Decode instead. The encoded
 * data can be read only after an Encode that succeeded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwReference.h"
#include "platform/Error.h"
#include "platform/Stream.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
// Samples as unsigned numbers whose low N bits are the sample.
using Samples = std::vector<std::uint32_t>;

// Frames in one block. A shorter last block is padded to this length, so each channel block holds
// 512 samples.
constexpr std::uint32_t kFrames = 512;

// 32 bits need their own case, because shifting a 32-bit one by 32 is undefined. For 16 bits the
// result is 0xFFFF.
std::uint32_t WidthMask(unsigned bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// Writes the low bytes of each value, lowest first, and drops the bits above the element's width.
// Helpers such as Ramp may therefore hand in values that have run past that width.
void StoreElements(SampleArray& array, const Samples& values) {
  const unsigned bytes = array.ElementSize();
  array.SetLength(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (unsigned k = 0; k < bytes; ++k) array.Data()[i * bytes + k] = static_cast<std::uint8_t>(values[i] >> (8 * k));
  }
}

// The inverse of StoreElements, without sign extension: an 8-bit -1 comes back as 0xFF, the same
// form the test inputs use.
Samples LoadElements(const SampleArray& array) {
  const unsigned bytes = array.ElementSize();
  Samples values(array.Length(), 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    for (unsigned k = 0; k < bytes; ++k) values[i] |= std::uint32_t{array.Data()[i * bytes + k]} << (8 * k);
  }
  return values;
}

PcmFormat Format(unsigned bits, unsigned channels, std::uint32_t frames) {
  return {static_cast<std::uint16_t>(channels), static_cast<std::uint16_t>(bits), 44100, frames};
}

// The caller's order: Clear, fill the array of the format's width, Encode.
std::unique_ptr<TNCWParser> EncodeSamples(unsigned bits, unsigned channels, std::uint32_t frames,
                                          const Samples& interleaved) {
  auto ncw = std::make_unique<TNCWParser>();
  ncw->Clear();
  // A width without an array, such as 12, yields null; nothing is filled then, and Encode still
  // runs so that its own answer to the width can be tested.
  if (SampleArray* samples = ncw->SamplesOfWidth(static_cast<std::uint16_t>(bits))) StoreElements(*samples, interleaved);
  ncw->Encode(Format(bits, channels, frames));
  return ncw;
}

// The block data of the encoded file.
Bytes BlockData(const TNCWParser& ncw) {
  // Needs a parser that has encoded successfully, since EncodedData is null otherwise. The block
  // offsets in the table count from DataOffset, so they index the returned bytes directly.
  const Bytes& file = ncw.EncodedData->Data();
  return Bytes(file.begin() + ncw.Header.DataOffset, file.end());
}

// One channel block as the format lays it out, read straight from the bytes.
struct ChannelBlock {
  Bytes signature;
  std::int32_t base;
  std::int16_t width;
  std::int16_t mid_side;
  std::uint32_t reserved;
  Bytes payload;
};

// Reads 1 to 4 bytes, lowest first, as an unsigned number; callers cast the result to a signed
// type of the field's size to get negative bases and widths.
std::uint32_t LE(const Bytes& data, std::size_t at, unsigned bytes) {
  std::uint32_t v = 0;
  for (unsigned k = 0; k < bytes; ++k) v |= std::uint32_t{data[at + k]} << (8 * k);
  return v;
}

// Every block's channel blocks, block after block, checking on the way that
// each block ends where the table says the next one starts.
std::vector<ChannelBlock> ChannelBlocks(const TNCWParser& ncw) {
  const Bytes data = BlockData(ncw);
  std::vector<ChannelBlock> blocks;
  // The table has one entry more than there are blocks, the last one marking the end. Writing the
  // condition as b + 1 also keeps an empty table from wrapping around below zero.
  for (std::size_t b = 0; b + 1 < ncw.BlockOffsets.size(); ++b) {
    std::size_t at = ncw.BlockOffsets[b];
    for (unsigned c = 0; c < ncw.Header.Channels; ++c) {
      ChannelBlock block;
      block.signature.assign(data.begin() + static_cast<std::ptrdiff_t>(at),
                             data.begin() + static_cast<std::ptrdiff_t>(at + 4));
      block.base = static_cast<std::int32_t>(LE(data, at + 4, 4));
      block.width = static_cast<std::int16_t>(LE(data, at + 8, 2));
      block.mid_side = static_cast<std::int16_t>(LE(data, at + 10, 2));
      block.reserved = LE(data, at + 12, 4);
      // A positive width counts the bits of a packed difference, a negative one the bits of a raw
      // sample, and 0 means raw at the file's width.
      const int w = block.width > 0 ? block.width : block.width < 0 ? -block.width : ncw.Header.BitsPerSample;
      // A header of 16 bytes, then 512 samples of w bits, which is 64 * w bytes. Width 3 gives 16
      // + 192 = 208.
      const std::size_t end = at + 16 + 64 * static_cast<std::size_t>(w);
      EXPECT_LE(end, data.size());
      block.payload.assign(data.begin() + static_cast<std::ptrdiff_t>(at + 16),
                           data.begin() + static_cast<std::ptrdiff_t>(end));
      blocks.push_back(block);
      at = end;
    }
    EXPECT_EQ(at, ncw.BlockOffsets[b + 1]) << "block " << b;
  }
  return blocks;
}

Samples DecodeChannelBlock(const ChannelBlock& block, unsigned bits) {
  return ReferenceChannelBlock(block.width, block.base, block.payload.data(), bits);
}

// All frames of all blocks, padding included, interleaved again.
Samples DecodeAllFrames(const TNCWParser& ncw) {
  const std::vector<ChannelBlock> blocks = ChannelBlocks(ncw);
  const unsigned channels = ncw.Header.Channels;
  // Each channel block yields 512 samples, so this is already the element count over all channels.
  Samples out(blocks.size() * kFrames);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Samples samples = DecodeChannelBlock(blocks[i], ncw.Header.BitsPerSample);
    // Channel blocks come channel by channel within a block. With two channels, i = 3 is block 1,
    // channel 1, and its sample j goes to element (512 + j) * 2 + 1.
    const std::size_t block = i / channels;
    const std::size_t channel = i % channels;
    for (std::size_t j = 0; j < kFrames; ++j) out[(block * kFrames + j) * channels + channel] = samples[j];
  }
  return out;
}

// The input as the encoder must see it: missing elements are 0 and the last
// block is padded with zero frames.
Samples PaddedInput(const Samples& input, unsigned channels, std::uint32_t frames) {
  // Rounds up to whole blocks: 512 frames make one, 513 make two, 0 make none. The count is
  // widened before the addition so that a frame count near 2^32 does not wrap where size_t has 64
  // bits.
  const std::size_t blocks = (std::size_t{frames} + kFrames - 1) / kFrames;
  Samples out(blocks * kFrames * channels, 0);
  std::copy_n(input.begin(), std::min(input.size(), out.size()), out.begin());
  return out;
}

void ExpectConsistent(const TNCWParser& ncw, std::uint32_t frames) {
  // One entry per full block, one for a partial block and one for the end: 600 frames give 1 + 1 +
  // 1 = 3, and 0 frames give 1.
  const std::size_t entries = frames / 512 + 1 + (frames % 512 != 0 ? 1 : 0);
  // Guards front() and the indexing below. A failed ASSERT leaves only this helper; the calling
  // test goes on.
  ASSERT_EQ(ncw.BlockOffsets.size(), entries);
  EXPECT_EQ(ncw.BlockOffsets.front(), 0u);
  // Strictly rising, because even a block of silence takes up bytes.
  for (std::size_t k = 1; k < entries; ++k) EXPECT_LT(ncw.BlockOffsets[k - 1], ncw.BlockOffsets[k]);
  EXPECT_EQ(ncw.Header.BlockTableOffset, 120u);
  EXPECT_EQ(ncw.Header.DataOffset, 120u + 4 * entries);
  EXPECT_EQ(ncw.BlockOffsets.back(), ncw.Header.DataSize);
  EXPECT_EQ(ncw.EncodedData->Size(), ncw.Header.DataOffset + ncw.Header.DataSize);
}

Samples Repeat(std::uint32_t a, std::uint32_t b, std::size_t n) {
  Samples out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i % 2 == 0 ? a : b;
  return out;
}

// The same seed gives the same sequence whatever the length, so Noise(24, 1, 24)[0] below is the
// first sample of Noise(24, kFrames, 24).
Samples Noise(unsigned bits, std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Samples out(n);
  for (auto& v : out) v = static_cast<std::uint32_t>(rng()) & WidthMask(bits);
  return out;
}

Samples Ramp(std::size_t n, std::uint32_t start, std::uint32_t step) {
  Samples out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = start + static_cast<std::uint32_t>(i) * step;  // wraps
  return out;
}

// Zero, then `value` from frame `at` on: one difference of `value`.
Samples Step(std::uint32_t at, std::uint32_t value) {
  Samples out(kFrames, 0);
  std::fill(out.begin() + at, out.end(), value);
  return out;
}

TEST(NcwEncoder, BitsNeededCountsTwosComplementBitsButNeverBelowTwo) {
  // N bits hold -2^(N-1) to 2^(N-1) - 1, so the two signs differ at the edge: -128 fits 8 bits
  // while 128 needs 9. For the same reason 1073741824 = 2^30 needs 32 bits. 0 and -1 would fit in
  // one bit but still count as two.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {0, 2},     {1, 2},     {-1, 2},     {-2, 2},          {2, 3},          {3, 3},
      {-3, 3},    {-4, 3},    {-5, 4},     {127, 8},         {-128, 8},       {128, 9},
      {-129, 9},  {16384, 16}, {32767, 16}, {1073741824, 32}, {std::numeric_limits<std::int32_t>::min(), 32},
      {std::numeric_limits<std::int32_t>::max(), 32},
  };
  for (const auto& [value, bits] : cases) EXPECT_EQ(TNCWParser::BitsNeeded(value), bits) << value;
}

TEST(NcwEncoder, InitBlockHeaderSetsTheFixedFieldsOnly) {
  TNCWBlockHeader header;
  // All fields get values other than those expected afterwards, so a field that is wrongly left
  // alone or wrongly reset shows up. Base and width must survive the call.
  header.BaseValue = -7;
  header.BitWidth = 5;
  header.MidSide = 1;
  header.Reserved = 99;
  TNCWParser::InitBlockHeader(header);
  EXPECT_EQ(header.BlockSignature, kNcwBlockSignature);
  EXPECT_EQ(header.MidSide, 0);
  EXPECT_EQ(header.Reserved, 0u);
  EXPECT_EQ(header.BaseValue, -7);
  EXPECT_EQ(header.BitWidth, 5);
}

// The differences and their extremes at every width, against plain
// arithmetic modulo 2^N on random samples with the extremes mixed in.
TEST(NcwEncoder, DeltaMinMaxGivesWrappedDifferencesAndTheirExtremes) {
  using Fn = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);
  const std::pair<unsigned, Fn> widths[] = {{8, &TNCWParser::DeltaMinMax8},
                                            {16, &TNCWParser::DeltaMinMax16},
                                            {24, &TNCWParser::DeltaMinMax24},
                                            {32, &TNCWParser::DeltaMinMax32}};
  for (const auto& [bits, fn] : widths) {
    const unsigned bytes = bits / 8;
    const std::uint32_t mask = WidthMask(bits);
    const std::uint32_t sign = 1u << (bits - 1);
    // Values from 0 to 63 differ by at most 63 either way, so no difference wraps even at 8 bits.
    Samples small = Noise(bits, kFrames, bits);
    for (auto& v : small) v &= 0x3F;
    Samples leaps = small;  // the largest steps up and down there are
    leaps[100] = 0;
    // At 8 bits the steps here are 0 to 0x80 = -128, 0x80 to 0 = -128 again by wrapping, and 0 to
    // 0x7F = 127: both ends of the range.
    leaps[101] = sign;
    leaps[102] = 0;
    leaps[103] = sign - 1;
    // Rising and falling ramps have only positive or only negative steps.
    for (const Samples& samples : {small, leaps, Noise(bits, kFrames, bits + 1), Ramp(kFrames, 0, 5),
                                   Ramp(kFrames, 0, static_cast<std::uint32_t>(-3))}) {
      SampleArray src(bytes);
      StoreElements(src, samples);
      SampleArray dst(bytes);
      dst.SetLength(kFrames);
      // The filler makes any byte the function does not write visible, including the last element,
      // which has no successor and must still come out as 0.
      std::fill_n(dst.Data(), dst.ByteSize(), std::uint8_t{0xEE});
      // Starting from 0 shows whether the function sets both extremes or merely widens what it was
      // given: the ramp by 5 has a minimum of 5, and the ramp by -3 a maximum of -3.
      std::int32_t max = 0;
      std::int32_t min = 0;
      fn(src.Data(), kFrames - 1, dst.Data(), max, min);

      Samples expected(kFrames, 0);
      std::int64_t want_max = std::numeric_limits<std::int64_t>::min();
      std::int64_t want_min = std::numeric_limits<std::int64_t>::max();
      for (std::size_t t = 0; t + 1 < kFrames; ++t) {
        expected[t] = (samples[t + 1] - samples[t]) & mask;  // the ramps wrap at the width too
        // Sign extension from the sample width: at 8 bits, 0x80 becomes 128 - 256 = -128. It is
        // done in 64 bits because 2^32 has to fit for 32-bit samples.
        const std::int64_t d = (expected[t] & sign) ? std::int64_t{expected[t]} - (std::int64_t{mask} + 1)
                                                      : std::int64_t{expected[t]};
        want_max = std::max(want_max, d);
        want_min = std::min(want_min, d);
      }
      EXPECT_EQ(LoadElements(dst), expected) << bits << " bits";  // position 511 included: 0
      EXPECT_EQ(max, want_max) << bits << " bits";
      EXPECT_EQ(min, want_min) << bits << " bits";
    }
  }
}

// Checked byte for byte, computed by hand from the format: samples 5, 7, 4
// and 509 zero frames have differences 2, -3, -4, 0...: three bits each.
TEST(NcwEncoder, SmallMonoFileHasTheExpectedBytes) {
  const auto ncw = EncodeSamples(16, 1, 3, {5, 7, 4});
  // Signature, base 5 in four bytes, width 3 in two, then mid/side and reserved as zeros. The
  // payload is 64 * 3 = 192 bytes, packed from the lowest bit up: 2 | 5 << 3 = 0x2A, and the top
  // bit of 100 lands in the next byte.
  Bytes block = {0x16, 0x0C, 0x9A, 0x3E, 5, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0};
  Bytes payload(192, 0);
  payload[0] = 0x2A;  // 010 101 00|
  payload[1] = 0x01;  // |1 (bit 2 of 100)
  block.insert(block.end(), payload.begin(), payload.end());
  EXPECT_EQ(BlockData(*ncw), block);
  EXPECT_EQ(ncw->BlockOffsets, (std::vector<std::uint32_t>{0, 208}));

  // 0xAC44 is the rate of 44100. The data offset is 120 + 2 table entries * 4 = 128, and the data
  // size 16 + 192 = 208.
  Bytes file = {0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00, 1, 0, 16, 0, 0x44, 0xAC, 0, 0,
                3,    0,    0,    0,    120,  0,    0,    0,    128, 0, 0, 0, 208, 0, 0, 0};
  file.resize(120, 0);
  file.insert(file.end(), {0, 0, 0, 0, 208, 0, 0, 0});
  file.insert(file.end(), block.begin(), block.end());
  MemoryStream out;
  ncw->SaveToStream(out);
  EXPECT_EQ(out.Data(), file);
}

// Channel 0 starts with 0x80 and needs all 8 bits (255 wraps to -1, then
// -127): raw, with the base sign-extended. Channel 1 steps 0, -16: 5 bits.
TEST(NcwEncoder, SmallStereo8BitFileHasTheExpectedBytes) {
  const auto ncw = EncodeSamples(8, 2, 2, {0x80, 0x10, 0x7F, 0x10});
  Bytes expected = {0x16, 0x0C, 0x9A, 0x3E, 0x80, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 0, 0, 0, 0, 0, 0};
  Bytes raw(512, 0);
  raw[0] = 0x80;
  raw[1] = 0x7F;
  expected.insert(expected.end(), raw.begin(), raw.end());
  expected.insert(expected.end(), {0x16, 0x0C, 0x9A, 0x3E, 0x10, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0});
  Bytes packed(320, 0);
  packed[1] = 0x02;  // -16 = 10000 in bits 5 to 9
  expected.insert(expected.end(), packed.begin(), packed.end());
  EXPECT_EQ(BlockData(*ncw), expected);
  // Channel 0 takes 16 + 512 bytes raw and channel 1 takes 16 + 64 * 5 = 336, together 864.
  EXPECT_EQ(ncw->Header.DataSize, 864u);
}

struct ChoiceCase {
  const char* name;
  unsigned bits;
  Samples samples;  // 512 frames, mono
  std::int16_t width;
  std::int32_t base;
};

// Differences that sweep from `low` up to `high` (and stay there).
Samples WithDifferences(unsigned bits, std::int32_t low, std::int32_t high) {
  // The value is stored before the difference is added, so sample 0 is always 1000 cut to the
  // width; at 8 bits that is 0xE8, the base of -24 expected below. There are 511 differences, so a
  // wider sweep never reaches `high`; its first one still sets the width.
  Samples out(kFrames);
  std::uint32_t s = 1000;
  std::int32_t d = low;
  for (std::size_t i = 0; i < kFrames; ++i, d = std::min(d + 1, high)) {
    out[i] = s & WidthMask(bits);
    s += static_cast<std::uint32_t>(d);
  }
  return out;
}

// The width chosen for one channel block, the raw fallback, and the base.
TEST(NcwEncoder, ChoosesTheSmallestWidthOrRaw) {
  // Raw is expected once the differences need as many bits as the samples: +16384 needs 16 bits,
  // +2^30 needs 32, while -2^30 still packs at 31. Alternating extremes are cheap because they
  // wrap: 0x7FFF - 0x8000 is -1 modulo 2^16, and the way back is +1.
  const ChoiceCase cases[] = {
      {"silence at 1234", 16, Samples(kFrames, 1234), 2, 1234},
      {"ramp by 1", 16, Ramp(kFrames, 0xFE00, 1), 2, -512},
      {"differences -128 to 127", 16, WithDifferences(16, -128, 127), 8, 1000},
      {"difference 128", 16, WithDifferences(16, 0, 128), 9, 1000},
      {"one difference of 16384", 16, Step(300, 16384), -16, 0},
      {"16-bit alternating extremes", 16, Repeat(0x8000, 0x7FFF, kFrames), 2, -32768},
      {"8-bit at 7 bits", 8, WithDifferences(8, -64, 63), 7, -24},
      {"8-bit needing 8 bits", 8, WithDifferences(8, -64, 64), -8, -24},
      {"8-bit alternating extremes", 8, Repeat(0x80, 0x7F, kFrames), 2, -128},
      {"24-bit alternating extremes", 24, Repeat(0x7FFFFF, 0x800000, kFrames), 2, 8388607},
      {"24-bit base from bit 23", 24, Samples(kFrames, 0x800000), 2, -8388608},
      {"24-bit at 23 bits", 24, WithDifferences(24, -(1 << 22), 0), 23, 1000},
      {"24-bit noise", 24, Noise(24, kFrames, 24), -24, static_cast<std::int32_t>(Noise(24, 1, 24)[0] << 8) >> 8},
      {"32-bit alternating extremes", 32, Repeat(0x80000000u, 0x7FFFFFFF, kFrames), 2,
       std::numeric_limits<std::int32_t>::min()},
      {"32-bit difference 2^30", 32, Step(300, 1u << 30), -32, 0},
      {"32-bit difference -2^30", 32, Step(300, 0xC0000000u), 31, 0},
  };
  for (const auto& c : cases) {
    const auto ncw = EncodeSamples(c.bits, 1, kFrames, c.samples);
    const std::vector<ChannelBlock> blocks = ChannelBlocks(*ncw);
    ASSERT_EQ(blocks.size(), 1u) << c.name;
    const ChannelBlock& block = blocks[0];
    EXPECT_EQ(block.width, c.width) << c.name;
    EXPECT_EQ(block.base, c.base) << c.name;
    EXPECT_EQ(block.signature, Bytes(kNcwBlockSignature.begin(), kNcwBlockSignature.end())) << c.name;
    EXPECT_EQ(block.mid_side, 0) << c.name;
    EXPECT_EQ(block.reserved, 0u) << c.name;
    // The size depends on the width's magnitude alone, as raw and packed blocks share the rule of
    // 64 bytes per bit.
    EXPECT_EQ(ncw->Header.DataSize, 16 + 64 * static_cast<std::uint32_t>(std::abs(c.width))) << c.name;
    EXPECT_EQ(DecodeChannelBlock(block, c.bits), c.samples) << c.name;
  }
}

TEST(NcwEncoder, SilenceCostsOneNarrowChannelBlock) {
  const auto ncw = EncodeSamples(16, 1, kFrames, Samples(kFrames, 1234));
  // 16 + 64 * 2 = 144: the narrowest width is 2 even when all differences are zero, and the
  // samples' value lives in the base.
  EXPECT_EQ(ncw->Header.DataSize, 144u);
  Bytes payload(128, 0);
  EXPECT_EQ(ChannelBlocks(*ncw)[0].payload, payload);
}

TEST(NcwEncoder, TableAndHeaderFollowTheFrameCount) {
  for (const unsigned channels : {1u, 2u}) {
    // The counts sit on and around the block edge of 512, where the number of table entries
    // changes.
    for (const std::uint32_t frames : {0u, 1u, 511u, 512u, 513u, 600u, 1000u}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
      const Samples input = Noise(16, std::size_t{frames} * channels, frames);
      const auto ncw = EncodeSamples(16, channels, frames, input);
      ExpectConsistent(*ncw, frames);
      EXPECT_EQ(ncw->Header.Signature, kNcwSignature);
      EXPECT_EQ(ncw->Header.Channels, channels);
      EXPECT_EQ(ncw->Header.BitsPerSample, 16);
      EXPECT_EQ(ncw->Header.SampleRate, 44100u);
      EXPECT_EQ(ncw->Header.SampleCount, frames);
      EXPECT_EQ(ncw->Header.Reserved, (std::array<std::uint8_t, 88>{}));
      EXPECT_EQ(DecodeAllFrames(*ncw), PaddedInput(input, channels, frames));
    }
  }
  const auto empty = EncodeSamples(16, 1, 0, {});
  // Without frames the table still has its end entry, so the file is the 120-byte header and 4
  // bytes of table.
  EXPECT_EQ(empty->BlockOffsets, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(empty->Header.DataOffset, 124u);
  EXPECT_EQ(empty->Header.DataSize, 0u);
  EXPECT_EQ(empty->EncodedData->Size(), 124u);
}

// 600 frames: the second block holds 88 real frames; the step from the last
// real sample down to the zero padding is coded like any other.
TEST(NcwEncoder, PaddingOfTheLastBlockTakesPartInTheChoice) {
  Samples input;
  for (std::size_t f = 0; f < 600; ++f) input.insert(input.end(), {1000, 0});
  const auto ncw = EncodeSamples(16, 2, 600, input);
  const std::vector<ChannelBlock> blocks = ChannelBlocks(*ncw);
  ASSERT_EQ(blocks.size(), 4u);
  EXPECT_EQ(blocks[0].width, 2);
  // Channel 0 of the second block: 11 bits reach down to -1024, 10 bits only to -512.
  EXPECT_EQ(blocks[2].width, 11);  // -1000 needs 11 bits
  EXPECT_EQ(blocks[2].base, 1000);
  EXPECT_EQ(blocks[3].width, 2);
  Samples expected(kFrames, 0);
  std::fill_n(expected.begin(), 88, 1000);
  EXPECT_EQ(DecodeChannelBlock(blocks[2], 16), expected);
}

// Each block starts afresh from its own first sample: the step between
// blocks is never coded, and packed position 511 is always 0.
TEST(NcwEncoder, EachBlockStartsFromItsOwnBase) {
  Samples input(1024, 0);
  // A coded step of 30000 would need 16 bits and force the block to raw; width 2 with base 30000
  // shows that it is not coded.
  std::fill(input.begin() + 512, input.end(), 30000);
  const auto ncw = EncodeSamples(16, 1, 1024, input);
  const std::vector<ChannelBlock> blocks = ChannelBlocks(*ncw);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].width, 2);
  EXPECT_EQ(blocks[1].base, 30000);
  // A ramp's last packed value is 0, not the next step of 1 (01 at width 2).
  const auto ramp = EncodeSamples(16, 1, kFrames, Ramp(kFrames, 0, 1));
  // The last byte holds positions 508 to 511, lowest bits first: 1 + 4 + 16 + 0 = 0x15. A fourth
  // step of 1 would make it 0x55.
  EXPECT_EQ(ChannelBlocks(*ramp)[0].payload.back(), 0x15);  // 01 01 01 00
}

TEST(NcwEncoder, ChoosesPerChannel) {
  Samples input;
  const Samples noise = Noise(16, kFrames, 7);
  // A silent channel beside full-range noise: the noise must not push its neighbour to raw.
  for (std::size_t f = 0; f < kFrames; ++f) input.insert(input.end(), {0, noise[f]});
  const auto ncw = EncodeSamples(16, 2, kFrames, input);
  const std::vector<ChannelBlock> blocks = ChannelBlocks(*ncw);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].width, 2);
  EXPECT_EQ(blocks[1].width, -16);
}

TEST(NcwEncoder, ElementsBeyondTheArrayCountAsZero) {
  // Element 100 is channel 0 of frame 50; channel 1 of that frame and everything after it are
  // absent and must encode as 0.
  const Samples input(101, 7);  // ends inside frame 50
  const auto ncw = EncodeSamples(16, 2, 600, input);
  ExpectConsistent(*ncw, 600);
  EXPECT_EQ(DecodeAllFrames(*ncw), PaddedInput(input, 2, 600));
}

TEST(NcwEncoder, FiveChannelsEncode) {
  // Five is the most the encoder takes; six are refused in the next test, although the decoder
  // accepts them.
  const Samples input = Noise(24, 5 * 700, 5);
  const auto ncw = EncodeSamples(24, 5, 700, input);
  ExpectConsistent(*ncw, 700);
  EXPECT_EQ(DecodeAllFrames(*ncw), PaddedInput(input, 5, 700));
}

TEST(NcwEncoder, RefusesWhatItCannotHoldAndLeavesTheParserAlone) {
  const struct {
    unsigned channels;
    std::uint32_t frames;
    const char* message;
  } cases[] = {
      {0, 1000, "NCWPARSER.Encode: Unsupported number of channels"},
      {6, 1000, "NCWPARSER.Encode: Unsupported number of channels"},
      // At least 144 bytes per channel block: 5 x 8388608 blocks exceed 4 GiB.
      {5, 0xFFFFFFFF, "NCWPARSER.Encode: Encoded data too large for an NCW file"},
  };
  for (const auto& c : cases) {
    try {
      const auto ncw = EncodeSamples(16, c.channels, c.frames, {});
      ADD_FAILURE() << c.channels << " channels, " << c.frames << " frames encoded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A parser that was never used shows best that a refused Encode sets no field: table, data and
  // header stay as constructed.
  auto ncw = std::make_unique<TNCWParser>();
  EXPECT_THROW(ncw->Encode(Format(16, 6, 10)), Error);
  EXPECT_TRUE(ncw->BlockOffsets.empty());
  EXPECT_EQ(ncw->EncodedData, nullptr);
  EXPECT_EQ(ncw->Header.DataOffset, 0u);
}

TEST(NcwEncoder, UnsupportedBitsPerSampleDoesNothing) {
  // Unlike a bad channel count, a width of 12 raises no error; the caller can tell only by the
  // missing EncodedData.
  const auto ncw = EncodeSamples(12, 1, 100, {});
  EXPECT_TRUE(ncw->BlockOffsets.empty());
  EXPECT_EQ(ncw->EncodedData, nullptr);
}

// Through the file bytes and the decoder back to the same samples.
enum class Signal { Silence, Ramp, Square, Noise };

Samples MakeSignal(Signal signal, unsigned bits, std::size_t n, std::uint32_t seed) {
  const std::uint32_t mask = WidthMask(bits);
  const std::uint32_t sign = 1u << (bits - 1);
  Samples out(n);
  // i counts interleaved elements, not frames, so in stereo the square wave changes level after 25
  // frames. Noise leaves the loop without values and is filled in one go below, the one signal
  // that uses the seed.
  for (std::size_t i = 0; i < n; ++i) {
    switch (signal) {
      case Signal::Silence:
        out[i] = 0;
        break;
      case Signal::Ramp:  // wraps around at 8 bits
        out[i] = static_cast<std::uint32_t>(i * 3) & mask;
        break;
      case Signal::Square:  // full scale, period 100 samples
        out[i] = (i / 50) % 2 == 0 ? sign - 1 : sign;
        break;
      case Signal::Noise:
        break;
    }
  }
  if (signal == Signal::Noise) out = Noise(bits, n, seed);
  return out;
}

class NcwEncoderRoundTrip : public ::testing::TestWithParam<std::tuple<unsigned, unsigned, Signal>> {};

TEST_P(NcwEncoderRoundTrip, DecoderGivesBackTheSamples) {
  const auto [bits, channels, signal] = GetParam();
  for (const std::uint32_t frames : {0u, 1u, 511u, 512u, 513u, 1000u}) {
    SCOPED_TRACE(std::to_string(frames) + " frames");
    const Samples input = MakeSignal(signal, bits, std::size_t{frames} * channels, frames + bits);
    const auto encoded = EncodeSamples(bits, channels, frames, input);
    auto file = std::make_unique<MemoryStream>();
    encoded->SaveToStream(*file);
    // The stream stands behind the bytes just written, so it has to be rewound before the decoder
    // reads it.
    ASSERT_TRUE(file->Seek(0));

    TNCWParser decoded;
    decoded.Clear();
    decoded.LoadFromStream(std::move(file));
    decoded.Decode();
    // The lengths are compared too, so padding from the last block must not appear in the decoded
    // samples.
    EXPECT_EQ(LoadElements(*decoded.SamplesOfWidth(static_cast<std::uint16_t>(bits))), input);
  }
}

std::string FormatName(const ::testing::TestParamInfo<NcwEncoderRoundTrip::ParamType>& param_info) {
  // Indexed by the enum's value, so the names must keep the order of Signal. gtest accepts only
  // unique names of letters, digits and underscores, such as 16bit_2ch_Ramp.
  static const char* const kSignals[] = {"Silence", "Ramp", "Square", "Noise"};
  const auto [bits, channels, signal] = param_info.param;
  return std::to_string(bits) + "bit_" + std::to_string(channels) + "ch_" + kSignals[static_cast<int>(signal)];
}

INSTANTIATE_TEST_SUITE_P(AllFormats, NcwEncoderRoundTrip,
                         ::testing::Combine(::testing::Values(8u, 16u, 24u, 32u), ::testing::Values(1u, 2u),
                                            ::testing::Values(Signal::Silence, Signal::Ramp, Signal::Square,
                                                              Signal::Noise)),
                         FormatName);

}  // namespace
}  // namespace zorvik::test
