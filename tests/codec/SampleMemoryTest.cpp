// Sample arrays and the zeroes the codec relies on in frames added to an
// array.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/SampleArray.h"

namespace zorvik::test {
namespace {

using ::testing::Each;

// A copy of every byte the array holds at its present length, so the checks work on bytes and not
// on 3-byte elements.
std::vector<std::uint8_t> Bytes(const SampleArray& array) {
  return std::vector<std::uint8_t>(array.Data(), array.Data() + array.ByteSize());
}

TEST(SampleArrayTest, GrowingZeroesOnlyWhatIsAdded) {
  const std::size_t elements = 1000;
  SampleArray array(3);
  array.SetLength(elements);
  // A nonzero fill, so that stale bytes can be told from zeroed ones.
  std::fill(array.Data(), array.Data() + array.ByteSize(), std::uint8_t{0xAB});
  array.SetLength(elements / 2);
  // Elements 500 to 999 held 0xAB before the shrink, so growing must clear them as well as the
  // five never used: bytes 0 to 1499 stay 0xAB, and 1500 to 3014 read zero.
  array.SetLength(elements + 5);
  const std::vector<std::uint8_t> bytes = Bytes(array);
  ASSERT_EQ(bytes.size(), 3 * (elements + 5));
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3 * (elements / 2)), Each(0xAB));
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 3 * (elements / 2), bytes.end()), Each(0));
  array.SetLength(0);
  EXPECT_EQ(array.ByteSize(), 0u);
}

}  // namespace
}  // namespace zorvik::test
