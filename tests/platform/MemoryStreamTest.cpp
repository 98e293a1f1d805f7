// The growable memory stream: appending, overwriting, writing past a seek
// beyond the end, and growth over many megabytes without losing a byte.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/Stream.h"

namespace zorvik::test {
namespace {

using ::testing::ElementsAre;

TEST(MemoryStreamTest, OverwritesThenExtendsAndFillsGapsWithZeros) {
  MemoryStream stream;
  const std::uint8_t abc[] = {1, 2, 3};
  const std::uint8_t xy[] = {8, 9};
  ASSERT_TRUE(stream.Write(abc, 3));
  ASSERT_TRUE(stream.Seek(2));
  ASSERT_TRUE(stream.Write(xy, 2));  // one byte over, one byte past the end
  EXPECT_THAT(stream.Data(), ElementsAre(1, 2, 8, 9));
  ASSERT_TRUE(stream.Seek(6));
  ASSERT_TRUE(stream.Write(abc, 1));
  EXPECT_THAT(stream.Data(), ElementsAre(1, 2, 8, 9, 0, 0, 1));
  EXPECT_EQ(stream.Position(), 7u);
}

TEST(MemoryStreamTest, KeepsEveryByteAcrossGrowth) {
  // Odd-sized pieces, through several doublings of the buffer.
  std::vector<std::uint8_t> piece(4099);
  std::iota(piece.begin(), piece.end(), std::uint8_t{0});
  MemoryStream stream;
  std::vector<std::uint8_t> expected;
  for (std::size_t i = 0; expected.size() < (std::size_t{9} << 20); ++i) {
    piece[0] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(stream.Write(piece.data(), piece.size()));
    expected.insert(expected.end(), piece.begin(), piece.end());
  }
  ASSERT_EQ(stream.Data().size(), expected.size());
  EXPECT_TRUE(stream.Data() == expected);
}

}  // namespace
}  // namespace zorvik::test
