// The NCW decoder and its WAV export, on small hand-built NCW files.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/Error.h"
#include "support/TempDir.h"
#include "wav/WAVParser3.h"

namespace zorvik::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// The sample array of the file's width as bytes.
std::vector<std::uint8_t> SampleBytes(const TNCWParser& parser) {
  // The header, not the arrays, decides which array is read. An array that Decode left empty gives
  // an empty vector, which the refusal cases rely on.
  const SampleArray* array = nullptr;
  switch (parser.Header.BitsPerSample) {
    case 8: array = &parser.Samples8; break;
    case 16: array = &parser.Samples16; break;
    case 24: array = &parser.Samples24; break;
    // Any width other than 8, 16 or 24 ends up here, so a header of 12 bits would show the 32-bit
    // array.
    default: array = &parser.Samples32; break;
  }
  return std::vector<std::uint8_t>(array->Data(), array->Data() + array->ByteSize());
}

// Reads two bytes per sample, low byte first, and the cast makes them signed: FF FF becomes -1.
std::vector<std::int16_t> Samples16(const TNCWParser& parser) {
  std::vector<std::int16_t> samples;
  for (std::size_t i = 0; i < parser.Samples16.Length(); ++i) {
    samples.push_back(static_cast<std::int16_t>(LoadLE16(parser.Samples16.Data() + 2 * i)));
  }
  return samples;
}

// A negative BitWidth marks raw samples, so Raw(2, ...) gives -16. The byte count need not fit the
// file: the refusal cases pass 1 or 4 to a 16-bit file on purpose.
ChannelBlockLayout Raw(unsigned bytes, const std::vector<std::uint32_t>& samples) {
  return {.BitWidth = static_cast<std::int16_t>(-8 * static_cast<int>(bytes)), .Payload = RawPayload(bytes, samples)};
}

class NcwDecodeTest : public ::testing::Test {
 protected:
  // Runs the whole path in memory: the layout becomes file bytes, LoadBytes hands them to the
  // parser, and Decode fills the sample array of the header's width.
  void Decode(const NcwFileLayout& layout) {
    LoadBytes(parser_, BuildNcw(layout));
    parser_.Decode();
  }

  TNCWParser parser_;
};

// M + S and M - S are taken modulo the sample width, not clamped. At 16 bits 32767 and 1 give
// 32768, stored as 00 80 (that is -32768), and 32766, stored as FE 7F.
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
    // The flag goes on the second channel block, since a flag on the first one has no effect (see
    // the next test).
    sideBlock.MidSide = 1;
    TNCWParser parser;
    LoadBytes(parser, BuildNcw({.Channels = 2, .BitsPerSample = c.Bits, .SampleCount = 512,
                                .Blocks = {{Raw(bytes, mid), sideBlock}}}));
    parser.Decode();
    const std::vector<std::uint8_t> samples = SampleBytes(parser);
    // Must stop the test on a wrong size, because the iterators below reach frame 300 without a
    // check of their own.
    ASSERT_EQ(samples.size(), 512u * 2 * bytes);
    // A frame holds two samples, so at 16 bits frame 300 starts at byte 300 * 2 * 2 = 1200.
    const auto frame = samples.begin() + 300 * 2 * bytes;
    EXPECT_THAT(std::vector<std::uint8_t>(frame, frame + 2 * bytes), ElementsAreArray(c.Frame)) << c.Bits;
  }
}

// The flag sits on channel 0 here and has to be ignored. If it counted, the frame would come out
// as 1200 and 800 instead of 1000 and 200.
TEST_F(NcwDecodeTest, OnlyTheLastChannelBlockFlagsMidSide) {
  ChannelBlockLayout mid = Raw(2, {1000});
  mid.MidSide = 1;
  Decode({.Channels = 2, .SampleCount = 1, .Blocks = {{mid, Raw(2, {200})}}});
  EXPECT_THAT(Samples16(parser_), ElementsAre(1000, 200));
}

TEST_F(NcwDecodeTest, RawBlocksOfWidthZeroAndMinusBitsPerSample) {
  // BaseValue is ignored in raw blocks, and so is the block signature.
  ChannelBlockLayout zero = {.BaseValue = 777, .BitWidth = 0, .Payload = RawPayload(2, {5, 0xFFFF})};
  ChannelBlockLayout minus = Raw(2, {7, 8});
  minus.Signature = {0, 0, 0, 0};
  Decode({.Channels = 2, .SampleCount = 2, .Blocks = {{zero, minus}}});
  // Output is interleaved by frame: 5 and 7, then 0xFFFF read as -1, and 8. Width 0 thus means raw
  // at the file's own 16 bits, the same as -16.
  EXPECT_THAT(Samples16(parser_), ElementsAre(5, 7, -1, 8));
}

// The base is the first sample, and each difference is added to the sample before it, wrapping at
// the file's width. At 16 bits 32760 is 0x7FF8, plus 15 gives 0x8007, minus 16 gives 0x7FF7, plus
// 3 gives 0x7FFA.
TEST_F(NcwDecodeTest, DeltaBlocksAtEveryWidth) {
  struct Case {
    std::uint16_t Bits;
    std::int16_t Width;
    std::int32_t Base;
    // Differences not listed count as 0, so the last value in Samples repeats until the end of the
    // block.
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
    // Puts the bytes together without sign extension, so a negative 24-bit sample compares as
    // 0x800000 and not as 0xFF800000. Samples must be written in the same form.
    auto channel0 = [&](std::size_t frame) {
      std::uint32_t value = 0;
      for (unsigned b = 0; b < bytes; ++b) value |= std::uint32_t{samples[frame * 2 * bytes + b]} << (8 * b);
      return value;
    };
    std::vector<std::uint32_t> first;
    for (std::size_t f = 0; f < c.Samples.size(); ++f) first.push_back(channel0(f));
    EXPECT_THAT(first, ElementsAreArray(c.Samples)) << c.Bits << " bits, width " << c.Width;
    EXPECT_EQ(channel0(511), c.Samples.back()) << c.Bits << " bits: the running sum holds to the last frame";
    // 42 fits in one byte, so the low byte of channel 1 in frame 0 is enough to check.
    EXPECT_EQ(samples[bytes], 42) << c.Bits << " bits: channel 1";
  }
}

TEST_F(NcwDecodeTest, StopsAfterSampleCountFrames) {
  // 1000 frames: all of block 0, 488 frames of block 1. Block 2 would be
  // refused if it were read.
  std::vector<std::uint32_t> first(512), second(512);
  for (std::uint32_t i = 0; i < 512; ++i) {
    first[i] = i;
    second[i] = 1000 + i;
  }
  // The third block has width 99, which a 16-bit file can't hold, so reading its header would end
  // the test with an error.
  Decode({.SampleCount = 1000,
          .Blocks = {{Raw(2, first)}, {Raw(2, second)}, {{.BitWidth = 99, .Payload = {}}}}});
  const std::vector<std::int16_t> samples = Samples16(parser_);
  ASSERT_EQ(samples.size(), 1000u);
  // Frames 511 and 512 lie on both sides of the block border, where an offset that is wrong by one
  // would show.
  EXPECT_EQ(samples[511], 511);
  EXPECT_EQ(samples[512], 1000);
  // Frame 999 is frame 999 - 512 = 487 of the second block, hence 1000 + 487.
  EXPECT_EQ(samples[999], 1487);
}

TEST_F(NcwDecodeTest, FramesWithoutBlocksAreZero) {
  // 1024 frames call for two blocks, but the file has one. The second half must read as zeros
  // rather than fail.
  Decode({.SampleCount = 1024, .Blocks = {{Raw(2, std::vector<std::uint32_t>(512, 1))}}});
  const std::vector<std::int16_t> samples = Samples16(parser_);
  ASSERT_EQ(samples.size(), 1024u);
  EXPECT_THAT(std::vector<std::int16_t>(samples.begin(), samples.begin() + 512), Each(1));
  EXPECT_THAT(std::vector<std::int16_t>(samples.begin() + 512, samples.end()), Each(0));

  // A table without entries: no block at all.
  std::vector<std::uint8_t> file = BuildNcw({.SampleCount = 10});
  // Moves the start of the data to the end of the header, which leaves no room for a table between
  // them. The patch has to come before LoadBytes, which takes the finished file.
  StoreLE32(file.data() + kDataOffsetAt, kNcwHeaderSize);
  TNCWParser empty;
  LoadBytes(empty, file);
  empty.Decode();
  EXPECT_THAT(Samples16(empty), ElementsAreArray(std::vector<std::int16_t>(10, 0)));
}

// 514 frames put two samples into the second block, so both block forms are seen: raw bytes pass
// as they are, and the base -128 is stored as 0x80, followed by 0x81 after a difference of 1.
TEST_F(NcwDecodeTest, EightBitSamplesAreBytesUnchanged) {
  Decode({.BitsPerSample = 8, .SampleCount = 514,
          .Blocks = {{Raw(1, {0x80, 0x00, 0xFF})}, {{.BaseValue = -128, .BitWidth = 2, .Payload = DeltaPayload(2, {1})}}}});
  const std::vector<std::uint8_t> samples = SampleBytes(parser_);
  ASSERT_EQ(samples.size(), 514u);
  EXPECT_THAT(std::vector<std::uint8_t>(samples.begin(), samples.begin() + 3), ElementsAre(0x80, 0x00, 0xFF));
  EXPECT_THAT(std::vector<std::uint8_t>(samples.begin() + 512, samples.end()), ElementsAre(0x80, 0x81));
}

// A width of 12 is not an error for Decode: it returns normally and leaves the four arrays empty.
// The error comes later, from the export (see RefusalsCreateNoFile).
TEST_F(NcwDecodeTest, UnsupportedSampleWidthDecodesNothing) {
  Decode({.BitsPerSample = 12, .SampleCount = 1, .Blocks = {{Raw(2, {1})}}});
  EXPECT_EQ(parser_.Samples8.Length() + parser_.Samples16.Length() + parser_.Samples24.Length() +
                parser_.Samples32.Length(),
            0u);
}

// Each refusal happens before a sample is stored: the array stays empty.
TEST(NcwDecodeRefusalTest, RefusesFilesOutsideTheDecodersLimits) {
  // The texts are compared in full, prefix included, so a reworded message in the parser needs the
  // same change here.
  const std::string exceeds = "NCWPARSER.Decode: Block bit width exceeds BitsPerSample";
  const std::string rawWidth = "NCWPARSER.Decode: Raw block width differs from BitsPerSample";
  const std::string midSide = "NCWPARSER.Decode: Mid/side block in a file without two channels";
  // This prefix has no method name. The export reports the same text when the data is too large
  // for its header.
  const std::string tooLarge = "NCWPARSER: Sample data too large for a WAV file";
  const std::string endsInside = "NCWPARSER.Decode: File ends inside a block";
  ChannelBlockLayout flagged = Raw(2, {1});
  flagged.MidSide = 1;
  // The two mono blocks take 16 + 1024 bytes each, and the cuts below are measured from the end of
  // the second one.
  const NcwFileLayout good = {.SampleCount = 600, .Blocks = {{Raw(2, {1})}, {Raw(2, {2})}}};
  // Drops bytes from the end. Of the last block's 1040 bytes, a cut of 10 shortens the payload,
  // while a cut of 1030 leaves 10 bytes, less than the 16-byte block header.
  auto cut = [](std::vector<std::uint8_t> file, std::size_t bytes) {
    file.erase(file.end() - static_cast<std::ptrdiff_t>(bytes), file.end());
    return file;
  };
  // The block table starts right behind the header, so this overwrites the offset of block 0.
  auto withTableEntry = [](std::vector<std::uint8_t> file, std::uint32_t value) {
    StoreLE32(file.data() + kNcwHeaderSize, value);
    return file;
  };
  struct Case {
    const char* Name;
    std::vector<std::uint8_t> File;
    std::string Error;
  };
  // The size cases are built so that 32-bit arithmetic would miss them: 6 channels x 4 bytes x
  // 0x0AAAAAAB frames is 2^32 + 8, which would wrap to 8. They have no blocks, so the refusal must
  // come from the header fields.
  const std::vector<Case> cases = {
      {"7 channels", BuildNcw({.Channels = 7, .SampleCount = 1}),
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
      {"frames x channels overflow", BuildNcw({.Channels = 2, .SampleCount = 0xFFFFFFFF}), tooLarge},
      {"6 x 32 bits overflow", BuildNcw({.Channels = 6, .BitsPerSample = 32, .SampleCount = 0x0AAAAAAB}), tooLarge},
      // 0xFFFFFFDC bytes: one more than the largest WAV file (44-byte header) holds.
      {"just beyond the WAV size limit", BuildNcw({.SampleCount = 0x7FFFFFEE}), tooLarge},
  };
  for (const Case& c : cases) {
    // A new parser per case, so that samples or a header from the case before can't affect the
    // result.
    TNCWParser parser;
    LoadBytes(parser, c.File);
    try {
      parser.Decode();
      ADD_FAILURE() << c.Name << ": decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), c.Error) << c.Name;
    }
    // The header is loaded by now, so SampleBytes looks at the array Decode would have filled. For
    // the bad width in a later block this means that the good first block was not stored either.
    EXPECT_EQ(SampleBytes(parser).size(), 0u) << c.Name;
  }

  TNCWParser unloaded;
  // With a supported width set, the error can't be mixed up with the quiet return for unsupported
  // widths. What is missing here is the file.
  unloaded.Header.BitsPerSample = 16;
  EXPECT_THROW(unloaded.Decode(), Error);
}

// Windows has no file size limit to stand in for a full disk: the cases of
// failing writes are POSIX-only.
#if !defined(_WIN32)
// Lowers the file size limit of the process, as a full disk would stop writes.
class FileSizeLimit {
 public:
  // SIGXFSZ ends a process by default. Ignoring it before the limit drops turns a write beyond the
  // limit into an ordinary error that the export can report.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    // Lowers the soft limit and keeps the hard one, since a process without privileges could not
    // raise the hard limit again.
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    // Undoes the constructor in reverse: the limit goes back up while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the limit and the handler a second time, at the end of its own scope.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = SIG_DFL;
};
#endif

// The refusal of an export, or "(saved)".
std::string ExportErrorOf(const std::function<void()>& save) {
  // Catches Error and nothing else, so an exception of another type leaves the helper and fails
  // the test.
  try {
    save();
  } catch (const Error& e) {
    return e.what();
  }
  return "(saved)";
}

// Loads through a real file, unlike the decoder tests above, and leaves parser_ decoded and ready
// to save. The exports go to the same temporary directory.
class NcwExportTest : public ::testing::Test {
 protected:
  // A 16-bit stereo file at 44100 Hz, channel 0 = 3f, channel 1 = -f.
  void LoadStereo(std::uint32_t frames) {
    NcwFileLayout layout = {.Channels = 2, .SampleCount = frames};
    // Cuts the signal into blocks of 512 frames: 641 frames make one of 512 and one of 129. With 0
    // frames the loop does not run and the file has no blocks.
    for (std::uint32_t start = 0; start < frames; start += 512) {
      std::vector<std::uint32_t> left, right;
      for (std::uint32_t f = start; f < std::min(frames, start + 512); ++f) {
        left.push_back(3 * f);
        // The low 16 bits of this unsigned difference are -f in two's complement: f = 1 gives
        // 0xFFFF.
        right.push_back(0u - f);
      }
      layout.Blocks.push_back({Raw(2, left), Raw(2, right)});
    }
    WriteFileBytes(dir_ / "in.ncw", BuildNcw(layout));
    parser_.LoadFromFile(dir_ / "in.ncw");
    parser_.Decode();
  }

  // The parameter type picks the overload that takes a path, as both save methods also exist for a
  // Stream.
  std::string ExportError(void (TNCWParser::*save)(const std::string&), const std::string& name) {
    return ExportErrorOf([&] { (parser_.*save)(name); });
  }

  // Declared before the parser, so it is destroyed after it.
  TempDir dir_;
  TNCWParser parser_;
};

// Gives the low bytes of the value, lowest first, and drops the rest: Le(0xFFFFFFFF, 2) is FF FF,
// the 16-bit -1.
std::vector<std::uint8_t> Le(std::uint32_t value, unsigned bytes) {
  std::vector<std::uint8_t> out;
  for (unsigned b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  return out;
}

// The WAV file the export must produce for 16-bit stereo at 44100 Hz.
std::vector<std::uint8_t> ExpectedWav(bool extensible, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> wav;
  auto add = [&wav](const std::vector<std::uint8_t>& bytes) { wav.insert(wav.end(), bytes.begin(), bytes.end()); };
  // The braces build a vector from the range of four characters at id, not a list of two elements.
  auto text = [&add](const char* id) { add({id, id + 4}); };
  const auto size = static_cast<std::uint32_t>(data.size());
  text("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 8 + 16 for the fmt chunk and 8 for
  // the data chunk header make 36. The extensible fmt chunk is 24 bytes longer, hence 60.
  add(Le(size + (extensible ? 60 : 36), 4));
  text("WAVE");
  text("fmt ");
  add(Le(extensible ? 40 : 16, 4));
  add(Le(extensible ? 0xFFFE : 1, 2));
  add(Le(2, 2));
  add(Le(44100, 4));
  // Bytes per second: a frame is two channels of 2 bytes, so 4 x 44100.
  add(Le(4 * 44100, 4));
  add(Le(4, 2));
  add(Le(16, 2));
  if (extensible) {
    // The extension takes 22 bytes: 2 for the valid bits, 4 for the speaker mask and 16 for the
    // subformat.
    add(Le(22, 2));
    add(Le(16, 2));
    add(Le(0, 4));
    add({PcmSubFormat.begin(), PcmSubFormat.end()});
  }
  text("data");
  add(Le(size, 4));
  add(data);
  return wav;
}

// 641 frames make the export take one full block and part of a second. Four saves from one parser
// also show that saving leaves the samples as they were.
TEST_F(NcwExportTest, WritesBothHeaderFormsAndTheSamples) {
  LoadStereo(641);
  std::vector<std::uint8_t> data;
  for (std::uint32_t f = 0; f < 641; ++f) {
    for (std::uint32_t sample : {3 * f, 0u - f}) {
      const std::vector<std::uint8_t> bytes = Le(sample, 2);
      data.insert(data.end(), bytes.begin(), bytes.end());
    }
  }
  ASSERT_EQ(data.size(), 2564u);

  parser_.SaveToWav(dir_ / "standard.wav");
  parser_.SaveToWavExtensible(dir_ / "extensible.wav");
  EXPECT_THAT(ReadFileBytes(dir_ / "standard.wav"), ElementsAreArray(ExpectedWav(false, data)));
  EXPECT_THAT(ReadFileBytes(dir_ / "extensible.wav"), ElementsAreArray(ExpectedWav(true, data)));
  // Into an open stream, as the program writes its temporary file.
  MemoryStream standard;
  MemoryStream extensible;
  parser_.SaveToWav(standard);
  parser_.SaveToWavExtensible(extensible);
  EXPECT_THAT(standard.Data(), ElementsAreArray(ExpectedWav(false, data)));
  EXPECT_THAT(extensible.Data(), ElementsAreArray(ExpectedWav(true, data)));
}

TEST_F(NcwExportTest, EmptyFileGivesHeaderOnly) {
  LoadStereo(0);
  parser_.SaveToWav(dir_ / "empty.wav");
  EXPECT_EQ(std::filesystem::file_size(dir_ / "empty.wav"), 44u);
}

// 8-bit samples must reach the file without an offset or a sign change, right behind the 44 header
// bytes.
TEST_F(NcwExportTest, EightBitByte0x80ReachesTheWavData) {
  WriteFileBytes(dir_ / "in.ncw", BuildNcw({.BitsPerSample = 8, .SampleCount = 2, .Blocks = {{Raw(1, {0x80, 0x7F})}}}));
  parser_.LoadFromFile(dir_ / "in.ncw");
  parser_.Decode();
  parser_.SaveToWav(dir_ / "out.wav");
  const std::vector<std::uint8_t> wav = ReadFileBytes(dir_ / "out.wav");
  ASSERT_EQ(wav.size(), 46u);
  EXPECT_THAT(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()), ElementsAre(0x80, 0x7F));
}

// The width has to be checked before the output is opened, or an empty file would stay behind. The
// directory listing at the end proves that in.ncw is still alone.
TEST_F(NcwExportTest, RefusalsCreateNoFile) {
  const std::string unsupported = "NCWPARSER.SaveToWav: Unsupported BitsPerSample";
  WriteFileBytes(dir_ / "in.ncw", BuildNcw({.BitsPerSample = 12, .SampleCount = 1, .Blocks = {{Raw(2, {1})}}}));
  parser_.LoadFromFile(dir_ / "in.ncw");
  parser_.Decode();
  EXPECT_EQ(ExportError(&TNCWParser::SaveToWav, dir_ / "a.wav"), unsupported);
  EXPECT_EQ(ExportError(&TNCWParser::SaveToWavExtensible, dir_ / "b.wav"), unsupported);

  TNCWParser unloaded;
  EXPECT_EQ(ExportErrorOf([&] { unloaded.SaveToWav(dir_ / "c.wav"); }), "NCWPARSER.Decode: No file loaded");
  EXPECT_THAT(ListDirectory(dir_.Path()), ElementsAre("in.ncw"));
}

// Takes any amount of data without keeping it, as a sparse file would.
class CountingStream final : public Stream {
 public:
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t ReadAt(std::uint64_t, void*, std::size_t) const override { return 0; }
  // Size is the furthest position written, so going back to rewrite header fields would not change
  // it.
  bool Write(const void*, std::size_t count) override {
    position_ += count;
    size_ = std::max(size_, position_);
    return true;
  }
  bool Seek(std::uint64_t position) override {
    position_ = position;
    return true;
  }
  std::uint64_t Position() const override { return position_; }
  std::uint64_t Size() const override { return size_; }

 private:
  std::uint64_t position_ = 0;
  std::uint64_t size_ = 0;
};

// The size limit follows the header written: its RIFF size, DataSize + 36 or
// DataSize + 60, must fit 32 bits. An 8-bit mono file without blocks makes
// DataSize = SampleCount zero bytes.
TEST(NcwExportSizeTest, TheLimitFollowsTheHeaderWritten) {
  using Save = void (TNCWParser::*)(Stream&);
  // This type selects the overloads that take a Stream, which lets CountingStream stand in for a
  // file of 4 GiB.
  const struct {
    const char* name;
    Save save;
    std::uint32_t header;
    std::uint32_t largest;
  } kinds[] = {
      {"standard", &TNCWParser::SaveToWav, 44, 0xFFFFFFFFu - 36},
      {"extensible", &TNCWParser::SaveToWavExtensible, 68, 0xFFFFFFFFu - 60},
  };
  for (const auto& kind : kinds) {
    for (const std::uint32_t frames : {kind.largest, kind.largest + 1}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(frames) + " frames");
      TNCWParser parser;
      // Decode is not called, so the save has to manage with the loaded file alone.
      LoadBytes(parser, BuildNcw({.BitsPerSample = 8, .SampleCount = frames}));
      CountingStream out;
      if (frames == kind.largest) {
        (parser.*kind.save)(out);
        // The sum needs 64 bits: 44 + 4294967259 is 2^32 + 7.
        EXPECT_EQ(out.Size(), std::uint64_t{kind.header} + frames);
      } else {
        EXPECT_EQ(ExportErrorOf([&] { (parser.*kind.save)(out); }), "NCWPARSER: Sample data too large for a WAV file");
        // The refusal has to come before the header is written, so the stream stays empty.
        EXPECT_EQ(out.Size(), 0u);
      }
    }
  }
}

TEST_F(NcwExportTest, ReportsAnOutputThatCannotBeCreated) {
  LoadStereo(10);
  // The reason in parentheses comes from the system and differs between platforms, so the pattern
  // asks just for some text there.
  EXPECT_THAT(ExportError(&TNCWParser::SaveToWav, dir_ / "missing/out.wav"),
              MatchesRegex("NCWPARSER\\.SaveToWav: Can't create WAV file \\(.+\\)"));
}

#if !defined(_WIN32)
TEST_F(NcwExportTest, ReportsWritesThatFail) {
  // A small file fails when its buffered data is written at the close; a
  // large one already in a write.
  for (std::uint32_t frames : {641u, 70000u}) {
    // Must run before the limit is lowered, because it writes in.ncw, which is itself larger than
    // 100 bytes.
    LoadStereo(frames);
    std::string error;
    {
      // The limit holds for the whole process, so the inner scope ends it before the checks below
      // may write a report.
      FileSizeLimit limit(100);
      error = ExportError(&TNCWParser::SaveToWav, dir_ / "full.wav");
    }
    EXPECT_THAT(error, MatchesRegex("NCWPARSER\\.SaveToWav: Can't write WAV file \\(.+\\)")) << frames;
  }
}
#endif

}  // namespace
}  // namespace zorvik::test
