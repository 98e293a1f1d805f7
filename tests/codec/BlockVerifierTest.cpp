// The encoder's proof of its own output: a fault planted in one coded block
// refuses the file and names the first block and channel that differ; the
// padding of the last block is not the source's; a header or block table
// that does not describe the blocks is refused.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/BlockVerifier.h"
#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/ByteOrder.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Where the spoiler flips the lowest bit of one payload byte. Block and
// channel count from 0.
struct SpoiledPlace {
  std::uint64_t block;
  unsigned channel;
  std::size_t payload_byte = 0;
};
std::vector<SpoiledPlace> spoiled_places;

void SpoilPlaces(std::uint64_t block, unsigned channel, std::uint8_t* channel_block) {
  for (const SpoiledPlace& place : spoiled_places) {
    if (place.block == block && place.channel == channel) {
      channel_block[kNcwBlockHeaderSize + place.payload_byte] ^= 1;
    }
  }
}

class BlockVerification : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kVerifyEncoding) GTEST_SKIP() << "built without verification (ZORVIK_VERIFY=OFF)";
    CodedBlockSpoilerForTests = SpoilPlaces;
  }
  void TearDown() override {
    CodedBlockSpoilerForTests = nullptr;
    spoiled_places.clear();
  }

  // The message of the mismatch that refused the samples, or "" when they
  // were encoded into encoded_.
  std::string Encode(const WavFormat& format, const Bytes& samples, unsigned threads = 0) {
    TNCWParser ncw;
    ncw.Threads = threads;
    CopiedSamples source(samples);
    MemoryStream out;
    try {
      ncw.Encode({format.channels, format.bits, format.rate, format.frames}, source, out);
    } catch (const EncodingMismatch& mismatch) {
      return mismatch.what();
    }
    encoded_ = out.Data();
    return "";
  }

  Bytes encoded_;
};

std::string Differs(std::uint64_t block, unsigned channel) {
  return "NCWPARSER: block " + std::to_string(block) + ", channel " + std::to_string(channel) +
         " differs from the source";
}

TEST_F(BlockVerification, ASpoiledBlockIsNamedInEveryLayout) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    for (const std::uint16_t channels : {1, 2, 5}) {
      const WavFormat format{.channels = channels, .bits = bits, .frames = SeveralChunks(bits / 8, channels)};
      const Bytes samples = MakeSampleBytes(format);
      const std::uint64_t last = format.frames / 512;
      // One block in the last chunk, and the last channel of the short
      // last block, whose first values are the source's.
      for (const SpoiledPlace place : {SpoiledPlace{last - 3, 0}, SpoiledPlace{last, channels - 1u}}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels, block " +
                     std::to_string(place.block));
        spoiled_places = {place};
        EXPECT_EQ(Encode(format, samples), Differs(place.block, place.channel));
      }
      spoiled_places.clear();
      EXPECT_EQ(Encode(format, samples), "");
    }
  }
}

// The chunks are coded in parallel (32 blocks each here); the place named
// is the first of the file, whichever thread found its fault first.
TEST_F(BlockVerification, TheFirstSpoiledPlaceOfTheFileIsNamed) {
  const WavFormat format{.channels = 2, .bits = 16, .frames = SeveralChunks(2, 2)};
  const Bytes samples = MakeSampleBytes(format);
  spoiled_places = {{100, 0}, {40, 0}, {7, 1}, {7, 0, 60}};
  for (const unsigned threads : {1u, 3u, 0u}) {
    EXPECT_EQ(Encode(format, samples, threads), Differs(7, 0)) << threads << " threads";
  }
}

// Full-range noise is coded raw, so payload byte 2 * i holds the low byte of
// 16-bit sample i.
TEST_F(BlockVerification, ThePaddingOfTheLastBlockIsNotCompared) {
  const WavFormat format{.channels = 1, .bits = 16, .frames = 512 + 100};
  std::mt19937 noise(17);
  Bytes samples(format.frames * 2);
  for (std::uint8_t& byte : samples) byte = static_cast<std::uint8_t>(noise());

  spoiled_places = {{1, 0, 2 * 99}};  // the last frame of the source
  EXPECT_EQ(Encode(format, samples), Differs(1, 0));
  spoiled_places = {{1, 0, 2 * 100}};  // the first frame of padding
  ASSERT_EQ(Encode(format, samples), "");
  TNCWParser ncw;
  LoadBytes(ncw, encoded_);
  ncw.Decode();
  EXPECT_EQ(Bytes(ncw.Samples16.Data(), ncw.Samples16.Data() + ncw.Samples16.ByteSize()), samples);
}

// A change to the header of one channel block of block 2, which the test
// samples code as differences.
struct HeaderRewrite {
  unsigned channel;
  void (*rewrite)(TNCWBlockHeader&);
};
HeaderRewrite header_rewrite;

void RewriteHeader(std::uint64_t block, unsigned channel, std::uint8_t* channel_block) {
  if (block != 2 || channel != header_rewrite.channel) return;
  TNCWBlockHeader header;
  header.Decode(channel_block);
  header_rewrite.rewrite(header);
  header.Encode(channel_block);
}

// A coded block is read as the decoder reads it: a header that it would
// refuse, or read into other samples, is refused; of the mid/side flags
// only the last channel block's counts, and the block signature is not read.
TEST_F(BlockVerification, ChannelHeadersAreReadAsTheDecoderReadsThem) {
  const WavFormat format{.channels = 2, .bits = 16, .frames = 3 * 512};
  const Bytes samples = MakeSampleBytes(format);
  struct Case {
    const char* what;
    HeaderRewrite change;
    std::string message;
  };
  const Case cases[] = {
      {"base value", {0, [](TNCWBlockHeader& h) { ++h.BaseValue; }}, Differs(2, 0)},
      {"a wider delta width", {0, [](TNCWBlockHeader& h) { ++h.BitWidth; }}, Differs(2, 0)},
      {"a width beyond the samples", {1, [](TNCWBlockHeader& h) { h.BitWidth = 17; }}, Differs(2, 1)},
      {"a raw width of other samples", {1, [](TNCWBlockHeader& h) { h.BitWidth = -8; }}, Differs(2, 1)},
      {"mid/side in the last channel", {1, [](TNCWBlockHeader& h) { h.MidSide = 1; }}, Differs(2, 1)},
      {"mid/side in channel 0", {0, [](TNCWBlockHeader& h) { h.MidSide = 1; }}, ""},
      {"block signature", {0, [](TNCWBlockHeader& h) { h.BlockSignature[0] ^= 1; }}, ""},
  };
  CodedBlockSpoilerForTests = RewriteHeader;
  for (const Case& c : cases) {
    header_rewrite = c.change;
    EXPECT_EQ(Encode(format, samples), c.message) << c.what;
  }
}

// A verifier that has checked every block of a file the encoder wrote.
class HeadVerification : public BlockVerification {
 protected:
  static constexpr WavFormat kFormat{.channels = 2, .bits = 24, .rate = 48000, .frames = 3 * 512 + 70};
  static constexpr std::size_t kEntries = 5;  // four blocks and the end
  static constexpr std::size_t kHeadSize = kNcwHeaderSize + 4 * kEntries;

  void SetUp() override {
    BlockVerification::SetUp();
    if (IsSkipped()) return;
    const Bytes samples = MakeSampleBytes(kFormat);
    ASSERT_EQ(Encode(kFormat, samples), "");
    file_ = encoded_;
    ASSERT_GT(file_.size(), kHeadSize);
    for (std::size_t k = 0; k + 1 < kEntries; ++k) {
      const std::uint32_t begin = LoadLE32(&file_[kNcwHeaderSize + 4 * k]);
      const std::uint32_t end = LoadLE32(&file_[kNcwHeaderSize + 4 * (k + 1)]);
      Bytes raw = ChannelBuffers(samples, k);
      verifier_.CheckBlock(k, &file_[kHeadSize + begin], end - begin, raw.data());
    }
  }

  // Block k of the interleaved samples, one buffer of 512 per channel, zero
  // where the source ends.
  static Bytes ChannelBuffers(const Bytes& samples, std::size_t k) {
    constexpr std::size_t kBytes = kFormat.bits / 8;
    Bytes raw(kFormat.channels * 512 * kBytes, 0);
    for (std::size_t c = 0; c < kFormat.channels; ++c) {
      for (std::size_t f = 0; f < 512 && k * 512 + f < kFormat.frames; ++f) {
        const std::size_t from = ((k * 512 + f) * kFormat.channels + c) * kBytes;
        std::copy_n(&samples[from], kBytes, &raw[(c * 512 + f) * kBytes]);
      }
    }
    return raw;
  }

  // The message of the mismatch CheckHead finds in the head, or "".
  std::string CheckHead(const Bytes& head, std::uint64_t blocks_end) const {
    try {
      verifier_.CheckHead(head.data(), head.size(), blocks_end);
    } catch (const EncodingMismatch& mismatch) {
      return mismatch.what();
    }
    return "";
  }

  Bytes file_;
  BlockVerifier verifier_{{kFormat.channels, kFormat.bits, kFormat.rate, kFormat.frames}};
};

TEST_F(HeadVerification, AHeadThatDoesNotDescribeTheBlocksIsRefused) {
  const Bytes head(file_.begin(), file_.begin() + kHeadSize);
  EXPECT_EQ(CheckHead(head, file_.size()), "");

  const std::string header = "NCWPARSER: the file header does not describe the blocks written";
  const std::string entry = "NCWPARSER: block table entry ";
  const std::string mismatch = " does not match the blocks written";
  struct Case {
    const char* what;
    std::size_t at;  // the byte whose lowest bit is flipped
    std::string message;
  };
  const Case cases[] = {
      {"signature", 0, header},       {"channels", 8, header},          {"bits", 10, header},
      {"rate", 12, header},           {"frames", 16, header},           {"table offset", 20, header},
      {"data offset", 24, header},    {"data size", 28, header},        {"first entry", 120, entry + "0" + mismatch},
      {"an entry", 128, entry + "2" + mismatch}, {"the end entry", 136, entry + "4" + mismatch},
  };
  for (const Case& c : cases) {
    Bytes spoiled = head;
    spoiled[c.at] ^= 1;
    EXPECT_EQ(CheckHead(spoiled, file_.size()), c.message) << c.what;
  }
  // The blocks did not end where the header says, or the table is cut short.
  EXPECT_EQ(CheckHead(head, file_.size() + 1), header);
  EXPECT_EQ(CheckHead(Bytes(head.begin(), head.end() - 4), file_.size()), header);
}

}  // namespace
}  // namespace zorvik::test
