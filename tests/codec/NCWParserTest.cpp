// The NCW container: header records, loading with its checks, saving.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/Error.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Folds both outcomes of a load into one string, so a table of cases can compare refusals and
// successes with the same EXPECT_EQ. Only what() is returned; an error's Detail() is not seen by
// the tests that use this helper.
std::string LoadError(std::vector<std::uint8_t> bytes) {
  TNCWParser parser;
  try {
    LoadBytes(parser, std::move(bytes));
  } catch (const Error& e) {
    return e.what();
  }
  return "(loaded)";
}

// The smallest useful file: one mono block whose payload is raw 2-byte values, marked by the
// negative width -16. The builder gives it a 120-byte header and two table entries, so the data
// starts at 120 + 2 * 4 = 128.
NcwFileLayout OneBlockMono() {
  NcwFileLayout layout;
  layout.SampleCount = 3;
  layout.Blocks = {{{.BitWidth = -16, .Payload = RawPayload(2, {1, 2, 3})}}};
  return layout;
}

TEST(NcwHeaderTest, FieldsSitAtTheirOffsetsLittleEndian) {
  TNCWHeader header;
  header.Signature = kNcwSignature;
  // Each multi-byte value here has distinct bytes, so a swapped byte order or a field at a
  // neighbour's offset changes the expected list.
  header.Channels = 0x0102;
  header.BitsPerSample = 24;
  header.SampleRate = 0x03040506;
  header.SampleCount = 0x0708090A;
  header.BlockTableOffset = 120;
  header.DataOffset = 0x11223344;
  header.DataSize = 0xA1B2C3D4;
  // The last reserved byte pins the record's full size: the reserved area starts at 32, and 32 +
  // 87 = 119 is the final byte of the 120.
  header.Reserved[87] = 0xEE;
  std::array<std::uint8_t, kNcwHeaderSize> bytes{};
  header.Encode(bytes.data());

  EXPECT_THAT(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32),
              ElementsAre(0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00, 0x02, 0x01, 24, 0, 0x06, 0x05, 0x04, 0x03,
                          0x0A, 0x09, 0x08, 0x07, 120, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xD4, 0xC3, 0xB2, 0xA1));
  EXPECT_EQ(bytes[119], 0xEE);

  // Encoding the decoded record again compares all 120 bytes at once, which also covers the
  // reserved area without a check for each field.
  TNCWHeader back;
  back.Decode(bytes.data());
  std::array<std::uint8_t, kNcwHeaderSize> again{};
  back.Encode(again.data());
  EXPECT_EQ(again, bytes);
}

TEST(NcwBlockHeaderTest, SignedFieldsKeepTheirSign) {
  struct Case {
    std::int32_t BaseValue;
    std::int16_t BitWidth;
    std::vector<std::uint8_t> Bytes;
  };
  // An 8-bit first sample 0x80 and a 24-bit one 00 00 80, sign-extended.
  const std::vector<Case> cases = {
      {-128, -8, {0x16, 0x0C, 0x9A, 0x3E, 0x80, 0xFF, 0xFF, 0xFF, 0xF8, 0xFF, 1, 0, 0, 0, 0, 0}},
      {-8388608, 5, {0x16, 0x0C, 0x9A, 0x3E, 0x00, 0x00, 0x80, 0xFF, 0x05, 0x00, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TNCWBlockHeader header;
    header.BlockSignature = kNcwBlockSignature;
    // -8388608 is FF800000 in 32 bits and is stored as 00 00 80 FF; a width of -8 is FFF8 and is
    // stored as F8 FF.
    header.BaseValue = c.BaseValue;
    header.BitWidth = c.BitWidth;
    header.MidSide = 1;
    std::vector<std::uint8_t> bytes(kNcwBlockHeaderSize);
    header.Encode(bytes.data());
    EXPECT_EQ(bytes, c.Bytes);

    TNCWBlockHeader back;
    back.Decode(bytes.data());
    // Decoding has to bring the sign back: F8 FF read as unsigned would give 65528 instead of -8.
    EXPECT_EQ(back.BaseValue, c.BaseValue);
    EXPECT_EQ(back.BitWidth, c.BitWidth);
    EXPECT_EQ(back.MidSide, 1);
  }
}

TEST(NcwLoadTest, ReadsHeaderAndBlockTable) {
  NcwFileLayout layout = OneBlockMono();
  layout.SignatureByte4 = 0x30;  // the older signature is accepted too
  TNCWParser parser;
  LoadBytes(parser, BuildNcw(layout));
  EXPECT_EQ(parser.Header.Channels, 1);
  EXPECT_EQ(parser.Header.SampleCount, 3u);
  EXPECT_EQ(parser.Header.DataOffset, 128u);
  // The table has one entry more than there are blocks, and the last one marks the end of the
  // data. A block always spans 512 samples, so three 16-bit samples still take a 16-byte header
  // plus 512 * 2 = 1024 bytes.
  EXPECT_THAT(parser.BlockOffsets, ElementsAre(0u, 16u + 1024u));
}

TEST(NcwLoadTest, UsesTableAndDataOffsetsAsStored) {
  // The table moved behind a gap after the header: the reader must follow the
  // header fields, not assume the writer's layout.
  std::vector<std::uint8_t> file = BuildNcw(OneBlockMono());
  // The 40 filler bytes push the table from 120 to 160, and its two entries end at 168, where the
  // data now begins. Both header fields must be patched to match.
  file.insert(file.begin() + kNcwHeaderSize, 40, 0xAA);
  StoreLE32(file.data() + kBlockTableOffsetAt, 160);
  StoreLE32(file.data() + kDataOffsetAt, 168);
  TNCWParser parser;
  LoadBytes(parser, file);
  parser.Decode();
  EXPECT_THAT(std::vector<std::uint8_t>(parser.Samples16.Data(), parser.Samples16.Data() + 6),
              ElementsAre(1, 0, 2, 0, 3, 0));
}

TEST(NcwLoadTest, RefusesBrokenFiles) {
  const std::vector<std::uint8_t> good = BuildNcw(OneBlockMono());
  // Overwrites four bytes, so a patch at a 16-bit field also hits the one after it: 0x00100000 at
  // the channels offset stores 0 channels and leaves 16 bits per sample.
  auto patched = [&good](std::size_t at, std::uint32_t value) {
    std::vector<std::uint8_t> file = good;
    StoreLE32(file.data() + at, value);
    return file;
  };
  auto withByte = [&good](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> file = good;
    file[at] = value;
    return file;
  };
  // The size must not exceed that of the good file, since the range is taken straight from its
  // iterators.
  auto cut = [&good](std::size_t size) { return std::vector<std::uint8_t>(good.begin(), good.begin() + size); };
  const std::string signature = "Wrong file signature";
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::string Error;
  };
  // The cases also fix the order of the checks. Fewer than 8 bytes is a signature error, while 8
  // to 119 is a short header. A data offset of 126 leaves a 6-byte table, which is no multiple of
  // 4; 0xFFFFFF00 passes that test and fails only against the file's length.
  const std::vector<Case> cases = {
      {"byte 4 0x32", withByte(4, 0x32), signature},
      {"byte 0", withByte(0, 0x00), signature},
      {"byte 7", withByte(7, 0x01), signature},
      {"empty file", {}, signature},
      {"too short for the signature", cut(7), signature},
      {"signature only", cut(8), "Wrong file header (file shorter than its header)"},
      {"header cut short", cut(119), "Wrong file header (file shorter than its header)"},
      {"no channels", patched(kChannelsAt, 0x00100000), "Wrong file header (no channels)"},
      {"data before table", patched(kDataOffsetAt, 116), "Wrong file header (data offset before the block table)"},
      {"table size not a multiple of 4", patched(kDataOffsetAt, 126),
       "Wrong file header (block table size not a multiple of 4)"},
      {"table beyond the end", patched(kDataOffsetAt, 0xFFFFFF00),
       "Wrong file header (block table beyond the end of the file)"},
      {"table cut short", cut(126), "Wrong file header (block table beyond the end of the file)"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.File), c.Error) << c.Name;
}

// The frame count must need exactly the blocks the table lists: a count
// beyond them is never taken for frames to size or to fill with silence,
// and one short of them would drop samples. Refused at loading, with the
// header's numbers; the counts that agree load.
TEST(NcwLoadTest, RefusesAFrameCountThatDisagreesWithTheBlockTable) {
  // The frame count is set independently of the blocks, so the two can disagree. For n blocks the
  // valid range is (n - 1) * 512 + 1 to n * 512: with 117 blocks, 116 * 512 + 1 = 59,393 to
  // 59,904.
  auto withBlocks = [](std::size_t blocks, std::uint32_t frames) {
    NcwFileLayout layout{.SampleCount = frames};
    layout.Blocks.assign(blocks, {{.BitWidth = -16, .Payload = RawPayload(2, {1})}});
    return BuildNcw(layout);
  };
  std::vector<std::uint8_t> noEntries = BuildNcw({});  // DataOffset = BlockTableOffset
  // Moving the data offset back onto the table's start makes the table zero bytes long, unlike
  // withBlocks(0, ...), which still has its single end entry.
  StoreLE32(noEntries.data() + kDataOffsetAt, kNcwHeaderSize);
  auto noEntriesSaying = [&noEntries](std::uint32_t frames) {
    std::vector<std::uint8_t> file = noEntries;
    StoreLE32(file.data() + kSampleCountAt, frames);
    return file;
  };
  const std::string says = "Wrong file header (header says ";
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::string Error;
  };
  // The count 0xFFFFFFFF guards the arithmetic as well: rounding up to whole blocks by adding 511
  // in 32 bits would wrap to 510 and yield 0 blocks. The cases with one block or one frame also
  // check the singular wording.
  const std::vector<Case> cases = {
      {"0 frames in 117 blocks", withBlocks(117, 0), says + "0 frames, its 117 blocks hold 59,393 to 59,904)"},
      {"one frame too few for 117", withBlocks(117, 59392),
       says + "59,392 frames, its 117 blocks hold 59,393 to 59,904)"},
      {"one frame too many for 2", withBlocks(2, 1025), says + "1,025 frames, its 2 blocks hold 513 to 1,024)"},
      {"the most frames in 1 block", withBlocks(1, 0xFFFFFFFF),
       says + "4,294,967,295 frames, its 1 block holds 1 to 512)"},
      {"frames in a table of one entry", withBlocks(0, 1), says + "1 frame, its block table holds no blocks)"},
      {"frames in a table of no entries", noEntriesSaying(10), says + "10 frames, its block table holds no blocks)"},
      {"agrees: 0 frames, one entry", withBlocks(0, 0), "(loaded)"},
      {"agrees: 0 frames, no entries", noEntriesSaying(0), "(loaded)"},
      {"agrees: 512 frames in 1 block", withBlocks(1, 512), "(loaded)"},
      {"agrees: 513 frames in 2 blocks", withBlocks(2, 513), "(loaded)"},
      {"agrees: 59,393 frames in 117 blocks", withBlocks(117, 59393), "(loaded)"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.File), c.Error) << c.Name;
}

// The system's reason follows the file's name; a directory, which opens but
// is no file, has none to tell (Windows refuses to open it at all).
TEST(NcwLoadTest, FileThatCannotBeOpened) {
  TempDir dir;
  TNCWParser parser;
  const std::string missing = dir / "missing.ncw";
  struct Case {
    std::string name;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {missing, "'" + missing + "': No such file or directory"},
#if !defined(_WIN32)
      {dir.Path(), ""},
#endif
  };
  for (const Case& c : cases) {
    try {
      parser.LoadFromFile(c.name);
      // Without this an unexpected success would pass unnoticed, because the expectations sit in
      // the catch block.
      ADD_FAILURE() << c.name << " loaded";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Can't open file") << c.name;
      EXPECT_EQ(e.Detail(), c.detail) << c.name;
    }
  }
}

class NcwSaveTest : public ::testing::Test {
 protected:
  // Stereo 16-bit silence encoded in memory, as SaveToFile finds it.
  void Encode(std::uint32_t frames) {
    // The length counts samples over both channels, and must be set before Encode runs. Widening
    // frames first keeps the doubling from wrapping in 32 bits.
    parser_.Samples16.SetLength(2 * std::size_t{frames});
    parser_.Encode(PcmFormat{2, 16, 48000, frames});
  }

  TempDir dir_;
  TNCWParser parser_;
};

TEST_F(NcwSaveTest, WritesHeaderTableAndData) {
  // 600 frames fill one block of 512 and part of a second, which gives three table entries with
  // the end mark.
  Encode(600);
  const std::string name = dir_ / "out.ncw";
  parser_.SaveToFile(name);

  const std::vector<std::uint8_t> file = ReadFileBytes(name);
  EXPECT_EQ(file, parser_.EncodedData->Data());
  std::vector<std::uint8_t> head(kNcwHeaderSize);
  parser_.Header.Encode(head.data());
  for (const std::uint32_t offset : parser_.BlockOffsets) {
    // Only the two low bytes of an offset are written out, so this expected table holds only while
    // offsets stay below 65536. Two stereo 16-bit blocks are far below that.
    head.insert(head.end(), {static_cast<std::uint8_t>(offset), static_cast<std::uint8_t>(offset >> 8), 0, 0});
  }
  ASSERT_EQ(parser_.BlockOffsets.size(), 3u);
  EXPECT_THAT(std::vector<std::uint8_t>(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(head.size())),
              ElementsAreArray(head));
  // Nothing may follow the data: the header's own numbers account for the whole file.
  EXPECT_EQ(file.size(), parser_.Header.DataOffset + parser_.Header.DataSize);
}

TEST_F(NcwSaveTest, EmptyFileIs124BytesAndLoadsBack) {
  Encode(0);
  const std::string name = dir_ / "empty.ncw";
  parser_.SaveToFile(name);
  // 120 header bytes plus a single 4-byte table entry, the end mark 0, and no data.
  EXPECT_EQ(std::filesystem::file_size(name), 124u);

  // A fresh parser is used so that state left by Encode cannot satisfy the checks below.
  TNCWParser loaded;
  loaded.LoadFromFile(name);
  EXPECT_EQ(loaded.Header.DataOffset, 124u);
  EXPECT_THAT(loaded.BlockOffsets, ElementsAre(0u));
  loaded.Decode();
  EXPECT_EQ(loaded.Samples16.Length(), 0u);
}

TEST_F(NcwSaveTest, RefusesWhatCannotBeWritten) {
  try {
    // This has to come before any Encode call, while the fixture's parser still holds no encoded
    // data.
    parser_.SaveToFile(dir_ / "nothing.ncw");
    ADD_FAILURE() << "saved without encoded data";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "NCWPARSER.SaveToFile: Nothing encoded");
  }
  // A refused save must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "nothing.ncw"));

  // Even zero frames count as encoded data, so the next save gets past the first refusal and fails
  // on creating the file instead.
  Encode(0);
  try {
    parser_.SaveToFile(dir_ / "missing-dir/out.ncw");
    ADD_FAILURE() << "saved into a missing directory";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can't create file");
  }
}

}  // namespace
}  // namespace zorvik::test
