// Sample arrays that are not zeroed when they are about to be filled: the
// zeroes that the codec relies on must still be there.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "codec/SampleArray.h"

namespace zorvik::test {
namespace {

using ::testing::Each;

std::vector<std::uint8_t> Bytes(const SampleArray& array) {
  return std::vector<std::uint8_t>(array.Data(), array.Data() + array.ByteSize());
}

// Small arrays and arrays of several large pages take different allocations.
class SampleArrayTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SampleArrayTest, GrowingZeroesOnlyWhatIsAdded) {
  const std::size_t elements = GetParam();
  SampleArray array(3);
  array.SetLengthForOverwrite(elements);
  std::fill(array.Data(), array.Data() + array.ByteSize(), std::uint8_t{0xAB});
  array.SetLength(elements / 2);
  array.SetLength(elements + 5);
  const std::vector<std::uint8_t> bytes = Bytes(array);
  ASSERT_EQ(bytes.size(), 3 * (elements + 5));
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 3 * (elements / 2)), Each(0xAB));
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 3 * (elements / 2), bytes.end()), Each(0));

  // Room for overwriting keeps what is there.
  array.SetLengthForOverwrite(elements + 10);
  EXPECT_THAT(std::vector<std::uint8_t>(array.Data(), array.Data() + 3), Each(0xAB));
  array.SetLength(0);
  EXPECT_EQ(array.ByteSize(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SampleArrayTest, ::testing::Values(std::size_t{1000}, std::size_t{3} << 20));

// A parser that decoded a file before must not show its old samples in the
// frames that the next file's blocks leave out.
TEST(NcwDecodeReuseTest, FramesWithoutBlocksAreZeroAfterAnEarlierFile) {
  const ChannelBlockLayout sevens{.BitWidth = -16, .Payload = RawPayload(2, std::vector<std::uint32_t>(512, 7))};
  TNCWParser parser;
  LoadBytes(parser, BuildNcw({.SampleCount = 1024, .Blocks = {{sevens}, {sevens}}}));
  parser.Decode();
  ASSERT_THAT(Bytes(parser.Samples16), Each(::testing::AnyOf(0, 7)));

  LoadBytes(parser, BuildNcw({.SampleCount = 1024, .Blocks = {{sevens}}}));
  parser.Decode();
  const std::vector<std::uint8_t> bytes = Bytes(parser.Samples16);
  ASSERT_EQ(bytes.size(), 2048u);
  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin() + 1024, bytes.end()), Each(0));
  EXPECT_EQ(bytes[1022], 7);
}

}  // namespace
}  // namespace zorvik::test
