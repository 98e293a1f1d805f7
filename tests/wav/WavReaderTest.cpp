// Reading: every refusal of ParseHeader in the order the checks run, the
// accepted layouts and their quirks, and ReadData.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/ByteOrder.h"
#include "support/TempDir.h"
#include "wav/WAVParser3.h"
#include "wav/WavFixtures.h"

namespace zorvik::test {
namespace {

// The parser owns the stream it is handed, so a second call on the same parser replaces the
// earlier file without a CloseFile in between.
bool OpenBytes(TWavParser& parser, const Bytes& file) {
  return parser.OpenStream(std::make_unique<MemoryStream>(file));
}

// Overwrites bytes in a copy and never changes the length, so the RIFF size still fits and only
// the patched field is at fault. The offset plus the new bytes must lie within the file.
Bytes With(Bytes file, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  return file;
}

// Shifts the RIFF size at offset 4 while the file keeps its length. StandardFile() has 44 + 16 =
// 60 bytes and states 52; a delta of -1 states 51, and the parser then compares 51 + 8 = 59 with
// 60.
Bytes WithRiffSize(Bytes file, std::int64_t delta) {
  StoreLE32(file.data() + 4, static_cast<std::uint32_t>(LoadLE32(file.data() + 4) + delta));
  return file;
}

// The builder fixes the size of the fmt chunk, not its tag: cases pass tag 3 or the extensible tag
// through the 16-byte form to reach the format refusal.
Bytes PcmFile(const FmtFields& f) { return Riff({Chunk("fmt ", FmtBody16(f)), Chunk("data", Noise(16))}); }
// The samples start at 12 + 8 + 40 + 8 = 68 here, against 44 in the 16-byte form.
Bytes ExtFile(const FmtFields& f) { return Riff({Chunk("fmt ", FmtBody40(f)), Chunk("data", Noise(16))}); }

template <typename Edit>
FmtFields Changed(FmtFields f, Edit edit) {
  // The edit runs after Pcm or Ext has derived align and byte rate, so the fields that depend on
  // the edited one keep their old values. That is how a single contradiction gets into an
  // otherwise consistent header.
  edit(f);
  return f;
}

// The file is a function, so its bytes are built when the test runs and not when the list of cases
// is.
struct RejectCase {
  const char* name;
  std::function<Bytes()> file;
  const char* message;
};

// One case per refusal, in the order the checks run; a few cases hold two
// faults and show that the earlier check reports.
const std::vector<RejectCase>& RejectCases() {
  static const std::vector<RejectCase> cases = {
      {"Empty", [] { return Bytes{}; }, "Wrong format or bad file header (RIFF)"},
      {"RifxId", [] { return With(StandardFile(), 3, {'X'}); }, "Wrong format or bad file header (RIFF)"},
      {"OnlyRiffId", [] { return Bytes{'R', 'I', 'F', 'F'}; }, "Wrong file size or bad header"},
      {"RiffSizeOneTooSmall", [] { return WithRiffSize(StandardFile(), -1); }, "Wrong file size or bad header"},
      {"RiffSizeOneTooLarge", [] { return WithRiffSize(StandardFile(), +1); }, "Wrong file size or bad header"},
      {"WaveId", [] { return With(StandardFile(), 8, {'A', 'V', 'I', ' '}); },
       "Wrong format or bad file header (WAVE)"},
      {"ListBeforeFmt",
       [] {
         // The fmt chunk must stand at offset 12, right after "WAVE"; only the data chunk is
         // searched for.
         return Riff({Chunk("LIST", Noise(10)), Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("data", Noise(8))});
       },
       "Wrong format or bad file header (fmt )"},
      {"EndsAfterFmtId", [] { return Riff({Bytes{'f', 'm', 't', ' '}}); },
       "Wrong format or bad file header (fmt chunk size)"},
      {"PcmFmtSize18",
       [] { return Riff({Chunk("fmt ", Concat({FmtBody16(Pcm(2, 16)), Bytes{0, 0}})), Chunk("data", Noise(8))}); },
       "Wrong format or bad file header (fmt chunk size)"},
      {"ByteRateOffByOne", [] { return PcmFile(Changed(Pcm(2, 16), [](FmtFields& f) { f.avg += 1; })); },
       "Bad file header (AvgBytesPerSec)"},
      // 12 bits at 44101 Hz: the product is no multiple of 8; the byte rate
      // is checked before the width.
      {"ByteRateProductNotMultipleOf8",
       [] { return PcmFile(Changed(Pcm(1, 12, 44101), [](FmtFields& f) { f.avg = 66151; })); },
       "Bad file header (AvgBytesPerSec)"},
      // 2 x 16 bits at 2,147,483,647 Hz: 8,589,934,588 bytes a second, which
      // the field holds only wrapped.
      {"ByteRateWrapsIn32Bits", [] { return PcmFile(Pcm(2, 16, 0x7FFFFFFF)); }, "Bad file header (AvgBytesPerSec)"},
      {"SampleRate0", [] { return PcmFile(Pcm(2, 16, 0)); }, "Bad file header (SampleRate)"},
      {"FmtFieldsCutShort", [] { return Riff({Chunk("fmt ", Bytes{1, 0, 2, 0, 0x44, 0xAC, 0, 0}, 16)}); },
       "Bad file header (AvgBytesPerSec)"},
      {"Pcm12Bit", [] { return PcmFile(Pcm(1, 12)); }, "Wrong bits per sample (8,16 and 24 allowed)"},
      {"SixChannels", [] { return PcmFile(Pcm(6, 16)); }, "Only mono and stereo allowed"},
      {"ExtByteRateOffByOne", [] { return ExtFile(Changed(Ext(2, 24, 24), [](FmtFields& f) { f.avg -= 1; })); },
       "Bad file header (AvgBytesPerSec)"},
      {"ExtValid12", [] { return ExtFile(Ext(2, 16, 12)); }, "Wrong bits per sample (8,16 and 24 allowed)"},
      {"ExtSixChannels", [] { return ExtFile(Ext(6, 24, 24)); }, "Only mono and stereo allowed"},
      {"ExtFloatGuid", [] { return ExtFile(Changed(Ext(2, 32, 32), [](FmtFields& f) { f.guid[0] = 3; })); },
       "Non supported format (GUID)"},
      {"ExtCutBeforeGuid",
       [] {
         // The first 24 bytes reach through the channel mask (16 + 2 + 2 + 4), while the stated
         // size stays 40 so that the extensible branch is taken. The parser reads mask and GUID as
         // one block of 20 bytes, gets 4 and reports the GUID.
         const Bytes body = FmtBody40(Ext(2, 24, 24));
         return Riff({Chunk("fmt ", Bytes(body.begin(), body.begin() + 24), 40)});
       },
       "Non supported format (GUID)"},
      {"FormatTag3", [] { return PcmFile(Changed(Pcm(6, 32), [](FmtFields& f) { f.tag = 3; })); },
       "Non supported WAV format"},
      {"ExtensibleFmtSize16", [] { return PcmFile(Ext(2, 16, 16)); }, "Non supported WAV format"},
      {"NoDataChunk", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("LIST", Noise(12))}); },
       "No data chunk found"},
      // Added in 32 bits, this size would lead back onto the same chunk forever.
      {"ChunkSizeWrapsIn32Bits",
       [] {
         // The junk chunk stands at 36 and its content at 44. In 64 bits 44 + 4,294,967,288 is
         // 4,294,967,332, past the 68-byte file, so the walk stops before the data chunk; cut to
         // 32 bits the sum would be 36 again.
         return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("junk", Noise(8), 0xFFFFFFF8u),
                      Chunk("data", Noise(8))});
       },
       "No data chunk found"},
      {"DataHeaderCutShort", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Bytes{'d', 'a', 't', 'a', 8}}); },
       "No data chunk found"},
      {"NoDataBeforeBlockAlignZero",
       [] { return Riff({Chunk("fmt ", FmtBody16(Changed(Pcm(2, 16), [](FmtFields& f) { f.align = 0; })))}); },
       "No data chunk found"},
      // Refusals beyond the checks of the format.
      {"DataRunsPastEnd", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("data", Noise(16), 17)}); },
       "Wrong format or bad file header (data chunk size)"},
      {"ExtContainer12", [] { return ExtFile(Ext(1, 12, 8, 44100)); },
       "Wrong container bits per sample (8,16,24 and 32 allowed)"},
      {"BlockAlignZero", [] { return PcmFile(Changed(Pcm(2, 16), [](FmtFields& f) { f.align = 0; })); },
       "Bad file header (BlockAlign)"},
      {"BlockAlignTooSmall", [] { return PcmFile(Changed(Pcm(2, 24), [](FmtFields& f) { f.align = 3; })); },
       "Bad file header (BlockAlign)"},
      {"ExtBlockAlignTooLarge", [] { return ExtFile(Changed(Ext(1, 16, 16), [](FmtFields& f) { f.align = 4; })); },
       "Bad file header (BlockAlign)"},
  };
  return cases;
}

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in place of
// the raw bytes of the struct.
void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name; }

class ParseHeaderRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ParseHeaderRejects, WithItsText) {
  TWavParser parser;
  // Opening must succeed even for the empty file, since OpenStream refuses only a null stream; the
  // refusal under test has to come from ParseHeader.
  ASSERT_TRUE(OpenBytes(parser, GetParam().file()));
  EXPECT_FALSE(parser.ParseHeader());
  EXPECT_TRUE(parser.HasError);
  // Each refusal returns the same false, so the text is what shows which check reported first.
  EXPECT_EQ(parser.ErrorMessage, GetParam().message);
  // ParseHeader zeroes the count before its first check and sets it only once the frame layout has
  // passed.
  EXPECT_EQ(parser.SampleCount, 0u);
}

// The case name becomes the end of the test name, so it must be unique in the list and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Wav, ParseHeaderRejects, ::testing::ValuesIn(RejectCases()),
                         [](const auto& c) { return std::string(c.param.name); });

// The sample count is in frames, one sample per channel, and bits is the container width, not the
// valid width.
struct AcceptCase {
  const char* name;
  std::function<Bytes()> file;
  std::uint32_t data_pos;
  std::uint32_t data_size;
  std::uint32_t sample_count;
  std::uint16_t bits;
  bool extensible;
};

const std::vector<AcceptCase>& AcceptCases() {
  static const std::vector<AcceptCase> cases = {
      {"Standard16Stereo", [] { return StandardFile(250); }, 44, 1000, 250, 16, false},
      // The 4 extra bytes of a 20-byte fmt chunk are skipped; the search starts at 40.
      {"PcmFmtSize20",
       [] {
         // The extra bytes spell "data" on purpose: a search that began at 36 instead of 40 would
         // take them for the header of the data chunk.
         return Riff({Chunk("fmt ", Concat({FmtBody16(Pcm(1, 8)), Bytes{'d', 'a', 't', 'a'}})), Chunk("data", Noise(5))});
       },
       48, 5, 5, 8, false},
      {"ListBetweenFmtAndData",
       [] {
         // The LIST chunk starts at 36 and ends at 36 + 8 + 26 = 70, so the samples start at 78;
         // 60 bytes at 6 a frame make 10 frames.
         return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 24))), Chunk("LIST", Noise(26)), Chunk("data", Noise(60))});
       },
       78, 60, 10, 24, false},
      // No pad byte after the odd chunk: the next identifier starts right after it.
      {"OddChunkWithoutPad",
       [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(1, 16))), Chunk("odd ", Noise(3)), Chunk("data", Noise(8))}); },
       55, 8, 4, 16, false},
      {"Pcm32", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 32))), Chunk("data", Noise(24))}); }, 44, 24, 3, 32,
       false},
      {"FirstOfTwoDataChunks",
       [] {
         // Taking the second chunk instead would show in each number: position 60, size 16 and 4
         // frames.
         return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("data", Noise(8)), Chunk("data", Noise(16, 2))});
       },
       44, 8, 2, 16, false},
      {"DataSize1001", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(2, 16))), Chunk("data", Noise(1001))}); }, 44,
       1001, 250, 16, false},
      {"EmptyData", [] { return Riff({Chunk("fmt ", FmtBody16(Pcm(1, 8))), Chunk("data", Bytes{})}); }, 44, 0, 0, 8,
       false},
      {"Ext24", [] { return ExtFile(Ext(2, 24, 24)); }, 68, 16, 2, 24, true},
      {"ExtExtensionSize0",
       [] { return ExtFile(Changed(Ext(1, 16, 16), [](FmtFields& f) { f.ext_size = 0; })); }, 68, 16, 8, 16, true},
      // 24 valid bits in 32-bit containers are carried as 32-bit samples.
      {"Ext24In32", [] { return ExtFile(Ext(2, 32, 24)); }, 68, 16, 2, 32, true},
      // Valid bits above the container pass the width check all the same; the
      // container width sizes the frames.
      {"Ext24In16", [] { return ExtFile(Ext(2, 16, 24)); }, 68, 16, 4, 16, true},
      {"Ext32In8", [] { return ExtFile(Ext(1, 8, 32)); }, 68, 16, 16, 8, true},
      {"ExtWithFactChunk",
       [] { return Riff({Chunk("fmt ", FmtBody40(Ext(1, 8, 8))), Chunk("fact", Noise(4)), Chunk("data", Noise(7))}); },
       80, 7, 7, 8, true},
  };
  return cases;
}

void PrintTo(const AcceptCase& c, std::ostream* os) { *os << c.name; }

class ParseHeaderAccepts : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(ParseHeaderAccepts, AndReadDataCopiesWholeFrames) {
  const AcceptCase& c = GetParam();
  // Kept beside the parser because the expected samples are cut from it below.
  const Bytes file = c.file();
  TWavParser parser;
  ASSERT_TRUE(OpenBytes(parser, file));
  ASSERT_TRUE(parser.ParseHeader()) << parser.ErrorMessage;
  EXPECT_FALSE(parser.HasError);
  EXPECT_EQ(parser.DataPos, c.data_pos);
  EXPECT_EQ(parser.DataSize, c.data_size);
  // The division drops a partial last frame: 1001 bytes at 4 a frame give 250 frames, while
  // DataSize keeps 1001.
  EXPECT_EQ(parser.SampleCount, c.sample_count);
  EXPECT_EQ(parser.WavHeader.BitsPerSample, c.bits);
  EXPECT_EQ(parser.Extensible, c.extensible);
  // The look at the chunks behind the samples moves the stream, so ParseHeader has to seek back;
  // ReadDataPart reads from wherever the stream stands.
  EXPECT_EQ(parser.Stream->Position(), c.data_pos);

  // A sentinel past the frames shows that nothing beyond them is written.
  const std::size_t bytes = std::size_t{c.sample_count} * parser.WavHeader.BlockAlign;
  // With no frames the buffer is the sentinel alone, and ReadData must still succeed without
  // touching it.
  Bytes buffer(bytes + 1, 0xA5);
  ASSERT_TRUE(parser.ReadData(buffer.data()));
  const Bytes expected(file.begin() + c.data_pos, file.begin() + c.data_pos + static_cast<std::ptrdiff_t>(bytes));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end() - 1), expected);
  EXPECT_EQ(buffer.back(), 0xA5);
}

INSTANTIATE_TEST_SUITE_P(Wav, ParseHeaderAccepts, ::testing::ValuesIn(AcceptCases()),
                         [](const auto& c) { return std::string(c.param.name); });

TEST(WavReader, StoresTheFormatFields) {
  TWavParser parser;
  // The mask differs from the default of 3 in FmtFields, so a match shows that it was read from
  // the file.
  ASSERT_TRUE(OpenBytes(parser, ExtFile(Changed(Ext(2, 32, 24), [](FmtFields& f) { f.mask = 0x33; }))));
  ASSERT_TRUE(parser.ParseHeader());
  const WavHeaderRecord& h = parser.WavHeader;
  EXPECT_EQ(h.FormatTag, kWaveFormatExtensible);
  EXPECT_EQ(h.Channels, 2);
  EXPECT_EQ(h.SampleRate, 48000u);
  // A frame takes 2 x 32 / 8 = 8 bytes; the 24 valid bits play no part in the byte rate or the
  // block align.
  EXPECT_EQ(h.AvgBytesPerSec, 8u * 48000);
  EXPECT_EQ(h.BlockAlign, 8);
  // The 22 bytes are the valid width, the mask and the GUID (2 + 4 + 16). The parser stores this
  // field without checking it, which is why the case with size 0 is accepted.
  EXPECT_EQ(h.ExtensionSize, 22);
  EXPECT_EQ(h.ValidBitsPerSample, 24);
  EXPECT_EQ(h.ChannelMask, 0x33u);
  EXPECT_EQ(h.SubFormat, PcmSubFormat);
}

// The chunks an NCW does not carry, before the samples and after them, each
// once; padding is not among them. After samples of odd size the next
// header may stand a pad byte on; the walk ends at anything that is no
// chunk header.
TEST(WavReader, NotesTheChunksBesidesFormatSamplesAndPadding) {
  // Mono at 8 bits makes a frame of one byte, so data of odd size still holds whole frames.
  const Bytes fmt = Chunk("fmt ", FmtBody16(Pcm(1, 8)));
  // These samples end at 49. With a pad byte there, the four bytes at 49 start with 0 and are no
  // identifier, so the walk tries 50; without one, the next header is found at 49 straight away.
  const Bytes odd_data = Chunk("data", Noise(5));
  const Bytes even_data = Chunk("data", Noise(6));
  const struct {
    const char* name;
    Bytes file;
    std::vector<std::string> noted;
  } cases[] = {
      {"None", Riff({fmt, even_data}), {}},
      {"PaddingOnly", Riff({fmt, Chunk("JUNK", Noise(3)), Chunk("fact", Noise(4)), even_data, Chunk("PAD ", {})}),
       {}},
      {"BeforeAndAfter",
       Riff({fmt, Chunk("smpl", Noise(36)), Chunk("LIST", Noise(4)), even_data, Chunk("cue ", Noise(4)),
             Chunk("LIST", Noise(2)), Chunk("bext", {})}),
       {"smpl", "LIST", "cue ", "bext"}},
      {"PadByteAfterOddData", Riff({fmt, odd_data, Bytes{0}, Chunk("cue ", Noise(4)), Chunk("inst", Noise(7))}),
       {"cue ", "inst"}},
      {"NoPadByteAfterOddData", Riff({fmt, odd_data, Chunk("acid", Noise(24))}), {"acid"}},
      {"StrayBytesEndTheWalk", Riff({fmt, even_data, Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9}, Chunk("LIST", {})}), {}},
      {"TooShortForAHeader", Riff({fmt, even_data, Bytes{'L', 'I', 'S', 'T'}}), {}},
  };
  for (const auto& c : cases) {
    TWavParser parser;
    ASSERT_TRUE(OpenBytes(parser, c.file)) << c.name;
    ASSERT_TRUE(parser.ParseHeader()) << c.name;
    // The comparison covers order too: a repeated LIST keeps the place of its first appearance.
    EXPECT_EQ(parser.UncarriedChunks, c.noted) << c.name;
    EXPECT_EQ(parser.Stream->Position(), parser.DataPos) << c.name;
  }
}

TEST(WavReader, ParseAndReadMayBeRepeated) {
  // Eight frames of 4 bytes fill the two 32-byte buffers exactly.
  const Bytes file = StandardFile(8);
  TWavParser parser;
  ASSERT_TRUE(OpenBytes(parser, file));
  Bytes first(32), second(32);
  ASSERT_TRUE(parser.ParseHeader());
  ASSERT_TRUE(parser.ReadData(first.data()));
  // ReadData left the stream at the end of the samples; the parse works again because it seeks to
  // 0 itself.
  ASSERT_TRUE(parser.ParseHeader());
  EXPECT_EQ(parser.Stream->Position(), 44u);
  ASSERT_TRUE(parser.ReadData(second.data()));
  EXPECT_EQ(first, second);
  // Two equal reads could still both be wrong, so one is held against the file.
  EXPECT_EQ(first, Bytes(file.begin() + 44, file.end()));
}

TEST(WavReader, WithoutAnOpenFileNothingIsRead) {
  TWavParser parser;
  EXPECT_FALSE(parser.ParseHeader());
  EXPECT_EQ(parser.ErrorMessage, "File not opened");
  std::uint8_t byte = 0;
  // Cleared so that the text checked next can only come from ReadData.
  parser.ErrorMessage.clear();
  EXPECT_FALSE(parser.ReadData(&byte));
  EXPECT_EQ(parser.ErrorMessage, "File not opened");

  ASSERT_TRUE(OpenBytes(parser, StandardFile()));
  ASSERT_TRUE(parser.ParseHeader());
  parser.CloseFile();
  EXPECT_FALSE(parser.Opened);
  // CloseFile leaves SampleCount at 4, so the missing stream is what must stop a read of 16 bytes
  // into this single byte.
  EXPECT_FALSE(parser.ReadData(&byte));
}

TEST(WavReader, FailedParseLeavesNoFramesToRead) {
  TWavParser parser;
  ASSERT_TRUE(OpenBytes(parser, StandardFile(100)));
  ASSERT_TRUE(parser.ParseHeader());
  ASSERT_EQ(parser.SampleCount, 100u);
  // The header fields of the first file are still in the parser when this one is refused at its
  // RIFF size.
  ASSERT_TRUE(OpenBytes(parser, WithRiffSize(StandardFile(100), 1)));
  EXPECT_FALSE(parser.ParseHeader());
  std::uint8_t sentinel = 0x5A;
  // Zero frames are a successful read of nothing. A stale count of 100 would write 400 bytes over
  // a one-byte variable.
  EXPECT_TRUE(parser.ReadData(&sentinel));
  EXPECT_EQ(sentinel, 0x5A);
}

TEST(WavReaderFile, OpensAndReadsARealFile) {
  TempDir dir;
  // Larger than the file stream's buffer, so the data arrives in one direct read.
  const Bytes file = StandardFile(200000);
  WriteFileBytes(dir / "a.wav", file);
  TWavParser parser;
  ASSERT_TRUE(parser.OpenFile(dir / "a.wav"));
  EXPECT_TRUE(parser.Opened);
  EXPECT_EQ(parser.FileName, dir / "a.wav");
  ASSERT_TRUE(parser.ParseHeader()) << parser.ErrorMessage;
  Bytes buffer(std::size_t{parser.SampleCount} * parser.WavHeader.BlockAlign);
  ASSERT_TRUE(parser.ReadData(buffer.data()));
  EXPECT_EQ(buffer, Bytes(file.begin() + 44, file.end()));
  // The bytes written are compared with DataSize only when an output is attached, so a parser that
  // only read closes with success.
  EXPECT_TRUE(parser.CloseFile());
  EXPECT_FALSE(parser.Opened);
  EXPECT_EQ(parser.Stream, nullptr);
}

// A failed open leaves the parser closed, and the parse that follows says
// so, with the file and the system's reason where the system gave one.
void ExpectOpenFails(const std::string& name, const std::string& message, const std::string& reason = {}) {
  // Names the file in each failure, since several tests share these lines.
  SCOPED_TRACE(name);
  TWavParser parser;
  EXPECT_FALSE(parser.OpenFile(name));
  EXPECT_EQ(parser.ErrorMessage, message);
  EXPECT_FALSE(parser.Opened);
  EXPECT_EQ(parser.Stream, nullptr);
  // OpenFile stores the name only after the open has succeeded.
  EXPECT_TRUE(parser.FileName.empty());
  // The parse replaces the message of the open with its own, built from the detail that OpenFile
  // kept.
  EXPECT_FALSE(parser.ParseHeader());
  EXPECT_EQ(parser.ErrorMessage, reason.empty() ? "File not opened" : "File not opened: '" + name + "': " + reason);
}

TEST(WavReaderFile, OpenFailuresAndTheParseThatFollows) {
  TempDir dir;
  ExpectOpenFails(dir / "missing.wav", "Can't open file", "No such file or directory");
#if defined(_WIN32)
  // Windows refuses to open a directory as a file at all.
  ExpectOpenFails(dir.Path(), "Can't open file", "Permission denied");
#else
  // The directory counts as opened but unusable, and OpenForReading keeps no detail for that, so
  // the parse gives the plain text.
  ExpectOpenFails(dir.Path(), "Error while opening the file");
#endif
}

#if !defined(_WIN32)
// Windows has no FIFOs.
TEST(WavReaderFile, AFifoIsRefusedWithoutWaitingForAWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // Nobody opens the writing end, so an ordinary blocking open for reading would hang the test
  // here.
  ExpectOpenFails(dir / "fifo", "Error while opening the file");
}
#endif

TEST(WavReaderFile, DataCutShortAfterTheParseIsAnError) {
  TempDir dir;
  // Larger than what the file stream buffers while the header is parsed.
  WriteFileBytes(dir / "a.wav", StandardFile(100000));
  TWavParser parser;
  ASSERT_TRUE(parser.OpenFile(dir / "a.wav"));
  ASSERT_TRUE(parser.ParseHeader());
  // Leaves 300,000 of the 400,000 sample bytes. The parsed frame count stays at 100,000, so
  // ReadData asks for all of them, gets too few and must fail.
  ASSERT_EQ(::truncate((dir / "a.wav").c_str(), 44 + 300000), 0);
  Bytes buffer(400000);
  EXPECT_FALSE(parser.ReadData(buffer.data()));
  EXPECT_EQ(parser.ErrorMessage, "Error while reading the file");
}

}  // namespace
}  // namespace zorvik::test
