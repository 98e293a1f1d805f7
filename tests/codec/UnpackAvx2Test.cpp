#include "codec/UnpackAvx2.h"
#include "codec/UnpackKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kGuard = 0xA5;
constexpr std::size_t kGuardBytes = 40;  // more than one 32-byte store

// Counts at and around the steps of 8 and 16 values (the first sample is not
// one of them) and the block's end, where the kernels leave their wide loads
// and stores.
constexpr std::int32_t kCounts[] = {1,  2,  3,  7,  8,  9,  10, 11, 12,  13,  16,  17,
                                    18, 19, 20, 25, 32, 33, 34, 63, 100, 511, 512};

std::size_t PackedSize(std::int32_t count, unsigned width) {
  return (static_cast<std::size_t>(count - 1) * width + 7) / 8;
}

// The output of one kernel: Count samples, then guard bytes it must leave.
// The payload is copied to a heap block of exactly its size, so that a read
// beyond it is caught under AddressSanitizer.
Bytes Unpack(UnpackBitsFn kernel, const Bytes& payload, std::int32_t count, std::int32_t base, unsigned bytes) {
  const auto exact = std::make_unique<std::uint8_t[]>(payload.size());
  std::copy(payload.begin(), payload.end(), exact.get());
  Bytes out(static_cast<std::size_t>(count) * bytes + kGuardBytes, kGuard);
  kernel(count, exact.get(), out.data(), base);
  for (std::size_t i = out.size() - kGuardBytes; i < out.size(); ++i) {
    EXPECT_EQ(out[i], kGuard) << "stored past the last sample at byte " << i;
  }
  return out;
}

class UnpackAvx2Widths : public ::testing::TestWithParam<std::tuple<unsigned, unsigned>> {
 protected:
  unsigned bytes() const { return std::get<0>(GetParam()); }
  unsigned width() const { return std::get<1>(GetParam()); }

  // Both kernels on the payload, with the same output expected to the byte.
  void ExpectSame(const Bytes& payload, std::int32_t count, std::int32_t base) {
    const auto w = static_cast<std::int32_t>(width());
    const Bytes portable = Unpack(PortableUnpacker(bytes(), w), payload, count, base, bytes());
    const Bytes avx2 = Unpack(Avx2Unpacker(bytes(), w), payload, count, base, bytes());
    EXPECT_EQ(avx2, portable) << count << " samples, base " << base;
  }

  void SetUp() override {
    if (!ProcessorHasAvx2()) GTEST_SKIP() << "this processor or build has no AVX2 kernels";
    ASSERT_NE(Avx2Unpacker(bytes(), static_cast<std::int32_t>(width())), nullptr);
  }
};

TEST_P(UnpackAvx2Widths, MatchesThePortableKernelOnRandomPayloads) {
  std::mt19937 rng(1000 * bytes() + width());
  for (const std::int32_t count : kCounts) {
    for (int round = 0; round < 8; ++round) {
      Bytes payload(PackedSize(count, width()));
      for (auto& b : payload) b = static_cast<std::uint8_t>(rng());
      ExpectSame(payload, count, static_cast<std::int32_t>(rng()));
    }
  }
}

// Every value the most negative, the most positive, or -1, from bases at the
// ends of the 32-bit range: the sign and the wrap at the sample width.
TEST_P(UnpackAvx2Widths, MatchesThePortableKernelAtTheExtremes) {
  const std::uint64_t mask = (std::uint64_t{1} << width()) - 1;
  const std::uint64_t patterns[] = {std::uint64_t{1} << (width() - 1), mask >> 1, mask};
  const std::int32_t bases[] = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                -1, 0};
  for (const std::uint64_t value : patterns) {
    Bytes payload(PackedSize(512, width()), 0);
    for (std::size_t j = 0; j < 511; ++j) {
      for (unsigned b = 0; b < width(); ++b) {
        const std::size_t bit = j * width() + b;
        if ((value >> b) & 1) payload[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
      }
    }
    for (const std::int32_t base : bases) {
      for (const std::int32_t count : {9, 512}) {
        ExpectSame(Bytes(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(PackedSize(count, width()))),
                   count, base);
      }
    }
  }
}

// Every width of a 2-byte and of a 3-byte sample.
std::vector<std::tuple<unsigned, unsigned>> SampleAndValueWidths() {
  std::vector<std::tuple<unsigned, unsigned>> widths;
  for (const unsigned bytes : {2u, 3u}) {
    for (unsigned width = 1; width <= 8 * bytes; ++width) widths.emplace_back(bytes, width);
  }
  return widths;
}

INSTANTIATE_TEST_SUITE_P(
    AllWidths, UnpackAvx2Widths, ::testing::ValuesIn(SampleAndValueWidths()),
    [](const auto& param_info) {
      const unsigned sample_bits = 8 * std::get<0>(param_info.param);
      return "N" + std::to_string(sample_bits) + "_W" + std::to_string(std::get<1>(param_info.param));
    });

}  // namespace
}  // namespace zorvik::test
