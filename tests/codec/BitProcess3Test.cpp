#include "codec/BitProcess3.h"

#include "codec/Differences.h"
#include "codec/Stereo24.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using PackFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*);
using UnpackFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t, std::uint8_t*, bool);
using UnpackBitsFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t);
using CopyFn = void (*)(std::int32_t, const std::uint8_t*, std::uint8_t*);
using AddDeltasFn = void (*)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t);

constexpr std::int32_t kBlock = 512;
constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 8;

// Everything TMyBits offers for one sample width.
struct SampleWidth {
  unsigned bytes;
  PackFn pack_block;
  UnpackFn unpack_block;
  PackFn pack_bits;
  UnpackBitsFn unpack_bits;
  CopyFn copy_raw;
};

const SampleWidth& ForBytes(unsigned bytes) {
  static const SampleWidth kWidths[] = {
      {1, &TMyBits::PackBlock8, &TMyBits::UnpackBlock8, &TMyBits::PackBits8, &TMyBits::UnpackBits8,
       &TMyBits::CopyRaw8},
      {2, &TMyBits::PackBlock16, &TMyBits::UnpackBlock16, &TMyBits::PackBits16, &TMyBits::UnpackBits16,
       &TMyBits::CopyRaw16},
      {3, &TMyBits::PackBlock24, &TMyBits::UnpackBlock24, &TMyBits::PackBits24, &TMyBits::UnpackBits24,
       &TMyBits::CopyRaw24},
      {4, &TMyBits::PackBlock32, &TMyBits::UnpackBlock32, &TMyBits::PackBits32, &TMyBits::UnpackBits32,
       &TMyBits::CopyRaw32},
  };
  return kWidths[bytes - 1];
}

Bytes RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(rng());
  return out;
}

std::uint64_t LoadElement(const Bytes& data, std::size_t index, unsigned bytes) {
  std::uint64_t v = 0;
  for (unsigned k = 0; k < bytes; ++k) v |= std::uint64_t{data[index * bytes + k]} << (8 * k);
  return v;
}

void StoreElement(Bytes& data, std::size_t index, unsigned bytes, std::uint64_t v) {
  for (unsigned k = 0; k < bytes; ++k) data[index * bytes + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::size_t PackedSize(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

// The payload layout, one bit at a time: stream bit k is bit k % 8 of byte k / 8.
Bytes ReferencePack(const Bytes& elements, unsigned bytes, unsigned width) {
  const std::size_t count = elements.size() / bytes;
  Bytes out(PackedSize(count, width), 0);
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint64_t v = LoadElement(elements, j, bytes);
    for (unsigned b = 0; b < width; ++b) {
      const std::size_t k = j * width + b;
      if ((v >> b) & 1) out[k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
    }
  }
  return out;
}

// Base, then count - 1 signed values read bit by bit, summed modulo 2^N.
Bytes ReferenceUnpack(const Bytes& payload, std::size_t count, unsigned width, std::int32_t base,
                      unsigned bytes) {
  Bytes out(count * bytes);
  auto sample = static_cast<std::uint64_t>(static_cast<std::uint32_t>(base));
  StoreElement(out, 0, bytes, sample);
  for (std::size_t i = 1; i < count; ++i) {
    std::uint64_t v = 0;
    for (unsigned b = 0; b < width; ++b) {
      const std::size_t k = (i - 1) * width + b;
      v |= std::uint64_t{(payload[k / 8] >> (k % 8)) & 1u} << b;
    }
    if ((v >> (width - 1)) & 1) v -= std::uint64_t{1} << width;  // negative: wraps, as intended
    sample += v;
    StoreElement(out, i, bytes, sample);
  }
  return out;
}

// A buffer of n bytes followed by guard bytes, pre-filled so that bytes the
// writer leaves alone show up.
Bytes Guarded(std::size_t n) { return Bytes(n + kGuardBytes, kGuard); }

Bytes WithoutGuard(const Bytes& buffer) { return Bytes(buffer.begin(), buffer.end() - kGuardBytes); }

void ExpectGuardIntact(const Bytes& buffer) {
  for (std::size_t i = buffer.size() - kGuardBytes; i < buffer.size(); ++i)
    ASSERT_EQ(buffer[i], kGuard) << "write past the end at byte " << i;
}

Bytes Pack(PackFn fn, const Bytes& elements, unsigned bytes, unsigned width) {
  const auto count = static_cast<std::int32_t>(elements.size() / bytes);
  Bytes out = Guarded(PackedSize(static_cast<std::size_t>(count), width));
  fn(count, static_cast<std::int32_t>(width), elements.data(), out.data());
  ExpectGuardIntact(out);
  return WithoutGuard(out);
}

// The payload lies in a heap block of exactly the bytes that carry the
// values, so the sanitizer catches any read beyond them.
Bytes Unpack(UnpackFn fn, const Bytes& payload, std::size_t count, unsigned width, std::int32_t base,
             unsigned bytes, bool delta = true) {
  Bytes out = Guarded(count * bytes);
  fn(static_cast<std::int32_t>(count), static_cast<std::int32_t>(width), payload.data(), base, out.data(), delta);
  ExpectGuardIntact(out);
  return WithoutGuard(out);
}

Bytes UnpackWorker(UnpackBitsFn fn, const Bytes& payload, std::size_t count, unsigned width, std::int32_t base,
                   unsigned bytes) {
  Bytes out = Guarded(count * bytes);
  fn(static_cast<std::int32_t>(count), static_cast<std::int32_t>(width), payload.data(), out.data(), base);
  ExpectGuardIntact(out);
  return WithoutGuard(out);
}

TEST(BitProcess, WorkedExamplePacksAndUnpacks) {
  const Bytes values = {1, 0, 2, 0, 3, 0, 7, 0};
  EXPECT_EQ(Pack(&TMyBits::PackBlock16, values, 2, 3), (Bytes{0xD1, 0x0E}));
  // The fourth value, 7, is -1 at width 3.
  EXPECT_EQ(Unpack(&TMyBits::UnpackBlock16, {0xD1, 0x0E}, 5, 3, 100, 2),
            (Bytes{100, 0, 101, 0, 103, 0, 106, 0, 105, 0}));
}

TEST(BitProcess, PacksExactlyTheBytesTheValuesNeedAndClearsTheRest) {
  EXPECT_EQ(Pack(&TMyBits::PackBlock8, Bytes(10, 0x0F), 1, 4).size(), 5u);
  // Three 3-bit values fill 9 bits: the top 7 bits of byte 1 are 0 although
  // the buffer held 0xA5 and the elements have bits set above bit 2.
  EXPECT_EQ(Pack(&TMyBits::PackBlock8, {0xFF, 0xFF, 0xFF}, 1, 3), (Bytes{0xFF, 0x01}));
}

TEST(BitProcess, ByteAlignedPackingKeepsTheLowBytes) {
  const Bytes samples16 = {0x34, 0x12, 0x78, 0x56};
  EXPECT_EQ(Pack(&TMyBits::PackBlock16, samples16, 2, 8), (Bytes{0x34, 0x78}));
  const Bytes samples32 = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Pack(&TMyBits::PackBlock32, samples32, 4, 24), (Bytes{1, 2, 3, 5, 6, 7}));
  for (unsigned bytes = 1; bytes <= 4; ++bytes) {
    const Bytes samples = RandomBytes(kBlock * bytes, bytes);
    EXPECT_EQ(Pack(ForBytes(bytes).pack_block, samples, bytes, 8 * bytes), samples) << bytes << " bytes";
  }
}

struct UnpackCase {
  const char* name;
  UnpackFn fn;
  unsigned bytes;
  unsigned width;
  std::int32_t base;
  bool delta;
  Bytes payload;
  Bytes expected;
};

TEST(BitProcess, UnpackingWrapsAtTheSampleWidthAndSignExtends) {
  const UnpackCase cases[] = {
      {"16-bit wrap", &TMyBits::UnpackBlock16, 2, 16, 32767, true, {0x01, 0x00}, {0xFF, 0x7F, 0x00, 0x80}},
      {"24-bit wrap", &TMyBits::UnpackBlock24, 3, 8, 0x7FFFFF, true, {0x01}, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80}},
      {"8-bit modulo 256", &TMyBits::UnpackBlock8, 1, 8, 250, true, {10, 0xF6}, {250, 4, 250}},
      {"8-bit deltas onto 32-bit", &TMyBits::UnpackBlock32, 4, 8, 5, true, {0xFF, 0x80},
       {5, 0, 0, 0, 4, 0, 0, 0, 0x84, 0xFF, 0xFF, 0xFF}},
      {"width 32 top bit is the sign", &TMyBits::UnpackBlock32, 4, 32, 0, true, {0xFE, 0xFF, 0xFF, 0xFF},
       {0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}},
      {"24-bit base cut to 24 bits", &TMyBits::UnpackBlock24, 3, 5, -1, true, {0x01}, {0xFF, 0xFF, 0xFF, 0, 0, 0}},
      {"count 1 writes only the base", &TMyBits::UnpackBlock16, 2, 5, 0x1234, true, {}, {0x34, 0x12}},
      {"raw copies whatever the width", &TMyBits::UnpackBlock16, 2, 3, 99, false, {1, 2, 3, 4, 5, 6},
       {1, 2, 3, 4, 5, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Unpack(c.fn, c.payload, c.expected.size() / c.bytes, c.width, c.base, c.bytes, c.delta), c.expected)
        << c.name;
  }
}

// Every fast path against the bit path of the same sample width at the same width.
TEST(BitProcess, NarrowingAndRawCopiesMatchTheBitPacker) {
  const struct {
    CopyFn fn;
    unsigned from;
    unsigned to;
  } workers[] = {
      {&TMyBits::Narrow16To8, 2, 1},  {&TMyBits::Narrow24To8, 3, 1},  {&TMyBits::Narrow32To8, 4, 1},
      {&TMyBits::Narrow24To16, 3, 2}, {&TMyBits::Narrow32To16, 4, 2}, {&TMyBits::Narrow32To24, 4, 3},
      {&TMyBits::CopyRaw8, 1, 1},     {&TMyBits::CopyRaw16, 2, 2},    {&TMyBits::CopyRaw24, 3, 3},
      {&TMyBits::CopyRaw32, 4, 4},
  };
  for (const auto& w : workers) {
    const Bytes samples = RandomBytes(kBlock * w.from, 10 * w.from + w.to);
    Bytes fast = Guarded(kBlock * w.to);
    w.fn(kBlock, samples.data(), fast.data());
    ExpectGuardIntact(fast);
    EXPECT_EQ(WithoutGuard(fast), Pack(ForBytes(w.from).pack_bits, samples, w.from, 8 * w.to))
        << w.from << " to " << w.to << " bytes";
  }
}

TEST(BitProcess, ByteAlignedRunningSumsMatchTheBitUnpacker) {
  const struct {
    AddDeltasFn fn;
    unsigned delta;
    unsigned sample;
  } workers[] = {
      {&TMyBits::AddDeltas8To16, 1, 2},  {&TMyBits::AddDeltas8To24, 1, 3},  {&TMyBits::AddDeltas16To24, 2, 3},
      {&TMyBits::AddDeltas8To32, 1, 4},  {&TMyBits::AddDeltas16To32, 2, 4}, {&TMyBits::AddDeltas24To32, 3, 4},
  };
  // Odd and even numbers of differences: the last pair of sums ends the samples or one follows it.
  for (const auto& w : workers) {
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{kBlock - 1},
                                    std::size_t{kBlock}}) {
      const Bytes payload = RandomBytes((count - 1) * w.delta, 10 * w.delta + w.sample);
      const std::int32_t base = -1234567;
      Bytes fast = Guarded(count * w.sample);
      w.fn(static_cast<std::int32_t>(count), payload.data(), fast.data(), base);
      ExpectGuardIntact(fast);
      EXPECT_EQ(WithoutGuard(fast),
                UnpackWorker(ForBytes(w.sample).unpack_bits, payload, count, 8 * w.delta, base, w.sample))
          << w.delta << " onto " << w.sample << " bytes, " << count << " samples";
    }
  }
}

// Every sample width against every value width from 1 to 32.
class BitProcessWidths : public ::testing::TestWithParam<std::tuple<unsigned, unsigned>> {
 protected:
  unsigned bytes() const { return std::get<0>(GetParam()); }
  unsigned width() const { return std::get<1>(GetParam()); }
  std::uint32_t seed() const { return 100 * bytes() + width(); }
  const SampleWidth& ops() const { return ForBytes(bytes()); }
};

// The codec's block of 512, and counts that end inside a group of 8 values
// and close to the end of the payload; 8 and 9 are one group of 3-byte
// elements without and with the 2 bytes its whole-word loads read beyond it.
constexpr std::size_t kCounts[] = {1, 8, 9, 13, 100, kBlock};

TEST_P(BitProcessWidths, PackingMatchesTheReference) {
  for (const std::size_t count : kCounts) {
    const Bytes elements = RandomBytes(count * bytes(), seed() + static_cast<std::uint32_t>(count));
    const Bytes expected = ReferencePack(elements, bytes(), width());
    EXPECT_EQ(Pack(ops().pack_block, elements, bytes(), width()), expected) << count << " values";
    EXPECT_EQ(Pack(ops().pack_bits, elements, bytes(), width()), expected) << count << " values";
  }
}

TEST_P(BitProcessWidths, UnpackingMatchesTheReference) {
  for (const std::size_t count : kCounts) {
    const Bytes payload = RandomBytes(PackedSize(count - 1, width()), seed() + static_cast<std::uint32_t>(count));
    const std::int32_t base = static_cast<std::int32_t>(0x89ABCDEF);
    const Bytes expected = ReferenceUnpack(payload, count, width(), base, bytes());
    EXPECT_EQ(Unpack(ops().unpack_block, payload, count, width(), base, bytes()), expected) << count << " samples";
    EXPECT_EQ(UnpackWorker(ops().unpack_bits, payload, count, width(), base, bytes()), expected)
        << count << " samples";
  }
}

// Samples whose differences fit the width survive packing of the differences
// and unpacking onto the first sample, as the codec uses the two families.
TEST_P(BitProcessWidths, DifferencesRoundTrip) {
  const unsigned bits = 8 * bytes();
  const std::uint64_t sample_mask = (std::uint64_t{1} << bits) - 1;
  std::mt19937 rng(seed());
  std::uniform_int_distribution<std::int64_t> difference(width() >= bits ? 0 : -(std::int64_t{1} << (width() - 1)),
                                                         width() >= bits ? static_cast<std::int64_t>(sample_mask)
                                                                         : (std::int64_t{1} << (width() - 1)) - 1);
  Bytes samples(kBlock * bytes());
  Bytes differences(kBlock * bytes(), 0);
  std::uint64_t sample = rng();
  StoreElement(samples, 0, bytes(), sample);
  for (std::size_t i = 1; i < kBlock; ++i) {
    const auto d = static_cast<std::uint64_t>(difference(rng));
    sample += d;
    StoreElement(samples, i, bytes(), sample);
    StoreElement(differences, i - 1, bytes(), d & sample_mask);
  }
  const Bytes payload = Pack(ops().pack_block, differences, bytes(), width());
  ASSERT_EQ(payload.size(), 64u * width());
  const auto base = static_cast<std::int32_t>(LoadElement(samples, 0, bytes()));
  EXPECT_EQ(Unpack(ops().unpack_block, payload, kBlock, width(), base, bytes()), samples);
}

using DeltaMinMaxFn = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);

// 0 to `last`, then `block`.
std::vector<std::size_t> CountsUpTo(std::size_t last, std::size_t block) {
  std::vector<std::size_t> counts;
  for (std::size_t n = 0; n <= last; ++n) counts.push_back(n);
  counts.push_back(block);
  return counts;
}

// The differences of every sample width against plain arithmetic modulo
// 2^N, at every count up to three rounds of the 3-byte kernel (whose rounds
// read 2 bytes past their last sample and leave the last few to a plain
// loop) and at the codec's 511; on noise of the full width and on small
// noise, whose extremes lie anywhere.
TEST(Differences, MatchPlainArithmeticAtEveryCount) {
  const DeltaMinMaxFn kernels[] = {&DeltaMinMaxOf<1>, &DeltaMinMaxOf<2>, &DeltaMinMaxOf<3>, &DeltaMinMaxOf<4>};
  for (unsigned bytes = 1; bytes <= 4; ++bytes) {
    const std::int64_t modulus = std::int64_t{1} << (8 * bytes);
    for (const std::size_t count : CountsUpTo(26, kBlock - 1)) {
      for (const unsigned kept_bits : {8 * bytes, 6u}) {
        Bytes samples = RandomBytes((count + 1) * bytes, 1000 * bytes + 2 * static_cast<std::uint32_t>(count) + kept_bits);
        for (std::size_t i = 0; i <= count; ++i) {
          StoreElement(samples, i, bytes, LoadElement(samples, i, bytes) & ((std::uint64_t{1} << kept_bits) - 1));
        }
        Bytes expected((count + 1) * bytes, 0);
        std::int64_t want_max = -modulus / 2;
        std::int64_t want_min = modulus / 2 - 1;
        for (std::size_t t = 0; t < count; ++t) {
          const auto d = static_cast<std::int64_t>(
              (LoadElement(samples, t + 1, bytes) - LoadElement(samples, t, bytes)) % static_cast<std::uint64_t>(modulus));
          const std::int64_t value = d >= modulus / 2 ? d - modulus : d;
          want_max = std::max(want_max, value);
          want_min = std::min(want_min, value);
          StoreElement(expected, t, bytes, static_cast<std::uint64_t>(d));
        }
        Bytes differences = Guarded((count + 1) * bytes);
        std::int32_t max = 0;
        std::int32_t min = 0;
        kernels[bytes - 1](samples.data(), static_cast<std::int32_t>(count), differences.data(), max, min);
        ExpectGuardIntact(differences);
        const std::string where = std::to_string(bytes) + " bytes, count " + std::to_string(count);
        EXPECT_EQ(WithoutGuard(differences), expected) << where;  // position count included: 0
        EXPECT_EQ(max, want_max) << where;
        EXPECT_EQ(min, want_min) << where;
      }
    }
  }
}

// Stereo frames of 3-byte samples into two channels and back, against
// copies byte by byte, at every frame count up to three steps of four
// frames past the first (the steps stop where their whole-word loads and
// stores would leave the buffers) and at a block's.
TEST(Stereo24, SplitAndJoinMoveEverySampleAndNothingElse) {
  for (const std::size_t frames : CountsUpTo(17, kBlock)) {
    const Bytes interleaved = RandomBytes(6 * frames, static_cast<std::uint32_t>(frames));
    Bytes left_expected(3 * frames);
    Bytes right_expected(3 * frames);
    for (std::size_t f = 0; f < frames; ++f) {
      std::memcpy(&left_expected[3 * f], &interleaved[6 * f], 3);
      std::memcpy(&right_expected[3 * f], &interleaved[6 * f + 3], 3);
    }
    // Both channels in one buffer, as the codec keeps them: a write past the
    // left one would show in the right one.
    Bytes channels = Guarded(6 * frames);
    SplitStereo24(interleaved.data(), frames, channels.data(), channels.data() + 3 * frames);
    ExpectGuardIntact(channels);
    EXPECT_EQ(Bytes(channels.begin(), channels.begin() + 3 * static_cast<std::ptrdiff_t>(frames)), left_expected)
        << frames << " frames";
    EXPECT_EQ(Bytes(channels.begin() + 3 * static_cast<std::ptrdiff_t>(frames), channels.end() - kGuardBytes),
              right_expected)
        << frames << " frames";
    // The samples lie in heap blocks of their exact size, so the sanitizer
    // catches any read beyond them.
    Bytes joined = Guarded(6 * frames);
    JoinStereo24(left_expected.data(), right_expected.data(), frames, joined.data());
    ExpectGuardIntact(joined);
    EXPECT_EQ(WithoutGuard(joined), interleaved) << frames << " frames";
  }
}

INSTANTIATE_TEST_SUITE_P(AllWidths, BitProcessWidths,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u), ::testing::Range(1u, 33u)),
                         [](const auto& param_info) {
                           return "N" + std::to_string(8 * std::get<0>(param_info.param)) + "_W" +
                                  std::to_string(std::get<1>(param_info.param));
                         });

}  // namespace
}  // namespace zorvik::test
