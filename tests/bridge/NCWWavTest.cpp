// The WAV export of the NCW decoder: the header forms, the samples, the size
// limit of a WAV file and the refusals, into files and streams.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "codec/NCWParser3.h"
#include "codec/NcwTestFile.h"
#include "platform/Error.h"
#include "support/NcwFixture.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"
#include "wav/WAVParser3.h"

namespace zorvik::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

ChannelBlockLayout Raw(unsigned bytes, const std::vector<std::uint32_t>& samples) {
  return {.BitWidth = static_cast<std::int16_t>(-8 * static_cast<int>(bytes)), .Payload = RawPayload(bytes, samples)};
}

// Windows has no file size limit to stand in for a full disk: the cases of
// failing writes are POSIX-only.
#if !defined(_WIN32)
// Lowers the file size limit of the process, as a full disk would stop writes.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int) = SIG_DFL;
};
#endif

// The refusal of an export, or "(saved)".
std::string ExportErrorOf(const std::function<void()>& save) {
  try {
    save();
  } catch (const Error& e) {
    return e.what();
  }
  return "(saved)";
}

class NcwExportTest : public ::testing::Test {
 protected:
  // A 16-bit stereo file at 44100 Hz, channel 0 = 3f, channel 1 = -f.
  void LoadStereo(std::uint32_t frames) {
    NcwFileLayout layout = {.Channels = 2, .SampleCount = frames};
    for (std::uint32_t start = 0; start < frames; start += 512) {
      std::vector<std::uint32_t> left, right;
      for (std::uint32_t f = start; f < std::min(frames, start + 512); ++f) {
        left.push_back(3 * f);
        right.push_back(0u - f);
      }
      layout.Blocks.push_back({Raw(2, left), Raw(2, right)});
    }
    WriteFileBytes(dir_ / "in.ncw", BuildNcw(layout));
    parser_.LoadFromFile(dir_ / "in.ncw");
    parser_.Decode();
  }

  std::string ExportError(void (TNCWParser::*save)(const std::string&), const std::string& name) {
    return ExportErrorOf([&] { (parser_.*save)(name); });
  }

  TempDir dir_;
  TNCWParser parser_;
};

std::vector<std::uint8_t> Le(std::uint32_t value, unsigned bytes) {
  std::vector<std::uint8_t> out;
  for (unsigned b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
  return out;
}

// The WAV file the export must produce for 16-bit stereo at 44100 Hz.
std::vector<std::uint8_t> ExpectedWav(bool extensible, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> wav;
  auto add = [&wav](const std::vector<std::uint8_t>& bytes) { wav.insert(wav.end(), bytes.begin(), bytes.end()); };
  auto text = [&add](const char* id) { add({id, id + 4}); };
  const auto size = static_cast<std::uint32_t>(data.size());
  text("RIFF");
  add(Le(size + (extensible ? 60 : 36), 4));
  text("WAVE");
  text("fmt ");
  add(Le(extensible ? 40 : 16, 4));
  add(Le(extensible ? 0xFFFE : 1, 2));
  add(Le(2, 2));
  add(Le(44100, 4));
  add(Le(4 * 44100, 4));
  add(Le(4, 2));
  add(Le(16, 2));
  if (extensible) {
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

TEST_F(NcwExportTest, EightBitByte0x80ReachesTheWavData) {
  WriteFileBytes(dir_ / "in.ncw", BuildNcw({.BitsPerSample = 8, .SampleCount = 2, .Blocks = {{Raw(1, {0x80, 0x7F})}}}));
  parser_.LoadFromFile(dir_ / "in.ncw");
  parser_.Decode();
  parser_.SaveToWav(dir_ / "out.wav");
  const std::vector<std::uint8_t> wav = ReadFileBytes(dir_ / "out.wav");
  ASSERT_EQ(wav.size(), 46u);
  EXPECT_THAT(std::vector<std::uint8_t>(wav.begin() + 44, wav.end()), ElementsAre(0x80, 0x7F));
}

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

// A header no WAV file can state is refused before anything is written, with
// its numbers; the fields the export derives never wrap. The largest byte
// rate that fits, and so a header a WAV file can state, is exported.
TEST(NcwExportHeaderTest, RefusesFieldsNoWavHeaderCanState) {
  struct Case {
    const char* name;
    std::uint16_t channels;
    std::uint16_t bits;
    std::uint32_t rate;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"rate 0", 2, 16, 0, "Wrong file header (sample rate 0)"},
      {"rate 2,147,483,647", 2, 16, 2147483647,
       "Wrong file header (sample rate 2,147,483,647: 8,589,934,588 bytes a second, more than a WAV file can state)"},
      {"the most bytes a second", 1, 8, 0xFFFFFFFF, "(saved)"},
      {"4 bytes a frame at the most", 2, 16, 0x3FFFFFFF, "(saved)"},
      {"4 bytes a frame, one too many", 2, 16, 0x40000000,
       "Wrong file header (sample rate 1,073,741,824: 4,294,967,296 bytes a second, more than a WAV file can state)"},
      {"6 x 32 bits", 6, 32, 178956971,
       "Wrong file header (sample rate 178,956,971: 4,294,967,304 bytes a second, more than a WAV file can state)"},
      {"12 bits", 1, 12, 44100, "NCWPARSER.SaveToWav: Unsupported BitsPerSample"},
      {"0 bits", 1, 0, 44100, "NCWPARSER.SaveToWav: Unsupported BitsPerSample"},
      {"7 channels", 7, 16, 44100, "NCWPARSER: Unsupported number of channels (1 to 6 are supported)"},
  };
  using Save = void (TNCWParser::*)(Stream&);
  for (const Save save : {Save{&TNCWParser::SaveToWav}, Save{&TNCWParser::SaveToWavExtensible}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      NcwFileLayout layout{.Channels = c.channels, .BitsPerSample = c.bits, .SampleRate = c.rate, .SampleCount = 1};
      const unsigned bytes = c.bits == 0 || c.bits % 8 != 0 ? 2 : c.bits / 8u;
      layout.Blocks.push_back(BlockLayout(c.channels, Raw(bytes, {1})));
      TNCWParser parser;
      LoadBytes(parser, BuildNcw(layout));
      MemoryStream out;
      EXPECT_EQ(ExportErrorOf([&] { (parser.*save)(out); }), c.error);
      if (c.error != "(saved)") {
        EXPECT_EQ(out.Data().size(), 0u);
        continue;
      }
      const std::vector<std::uint8_t>& wav = out.Data();
      ASSERT_GE(wav.size(), 44u);
      EXPECT_EQ(LoadLE32(&wav[24]), c.rate);
      EXPECT_EQ(std::uint64_t{LoadLE32(&wav[28])}, std::uint64_t{c.rate} * c.channels * c.bits / 8);
    }
  }
}

// Keeps the first `limit` bytes written, a WAV header, and refuses any
// write beyond them: the header an export states, without decoding the
// gigabytes that would follow it.
class HeaderOnlyStream final : public Stream {
 public:
  explicit HeaderOnlyStream(std::size_t limit) : limit_(limit) {}
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t ReadAt(std::uint64_t, void*, std::size_t) const override { return 0; }
  bool Write(const void* src, std::size_t count) override {
    if (count > limit_ - bytes.size()) return false;
    const auto* from = static_cast<const std::uint8_t*>(src);
    bytes.insert(bytes.end(), from, from + count);
    return true;
  }
  bool Seek(std::uint64_t position) override { return position == bytes.size(); }
  std::uint64_t Position() const override { return bytes.size(); }
  std::uint64_t Size() const override { return bytes.size(); }

  std::vector<std::uint8_t> bytes;

 private:
  std::size_t limit_;
};

// The size limit follows the header written: its RIFF size, DataSize + 36 or
// DataSize + 60, must fit 32 bits. An 8-bit mono file of silence makes
// DataSize = SampleCount zero bytes. At the limit the header is written
// (and the data then refused by the stream); one frame more is refused
// before anything is written.
TEST(NcwExportSizeTest, TheLimitFollowsTheHeaderWritten) {
  using Save = void (TNCWParser::*)(Stream&);
  const struct {
    const char* name;
    Save save;
    std::uint32_t header;
    std::uint32_t largest;
    const char* refusal;  // of one frame more
  } kinds[] = {
      {"standard", &TNCWParser::SaveToWav, 44, 0xFFFFFFFFu - 36,
       "NCWPARSER: Sample data too large for a WAV file (4,294,967,260 bytes)"},
      {"extensible", &TNCWParser::SaveToWavExtensible, 68, 0xFFFFFFFFu - 60,
       "NCWPARSER: Sample data too large for a WAV file (4,294,967,236 bytes)"},
  };
  for (const auto& kind : kinds) {
    for (const std::uint32_t frames : {kind.largest, kind.largest + 1}) {
      SCOPED_TRACE(std::string(kind.name) + ", " + std::to_string(frames) + " frames");
      TNCWParser parser;
      LoadBytes(parser, SilentNcw(1, 8, frames));
      HeaderOnlyStream out(kind.header);
      const std::string error = ExportErrorOf([&] { (parser.*kind.save)(out); });
      if (frames == kind.largest) {
        EXPECT_THAT(error, ::testing::StartsWith("NCWPARSER.SaveToWav: Can't write WAV file"));
        ASSERT_EQ(out.bytes.size(), kind.header);
        EXPECT_EQ(LoadLE32(&out.bytes[4]), 0xFFFFFFFFu);  // the RIFF size
        EXPECT_EQ(LoadLE32(&out.bytes[kind.header - 4]), frames);
      } else {
        EXPECT_EQ(error, kind.refusal);
        EXPECT_EQ(out.bytes.size(), 0u);
      }
    }
  }
}

TEST_F(NcwExportTest, ReportsAnOutputThatCannotBeCreated) {
  LoadStereo(10);
  EXPECT_THAT(ExportError(&TNCWParser::SaveToWav, dir_ / "missing/out.wav"),
              MatchesRegex("NCWPARSER\\.SaveToWav: Can't create WAV file \\(.+\\)"));
}

#if !defined(_WIN32)
TEST_F(NcwExportTest, ReportsWritesThatFail) {
  // A small file fails when its buffered data is written at the close; a
  // large one already in a write.
  for (std::uint32_t frames : {641u, 70000u}) {
    LoadStereo(frames);
    std::string error;
    {
      FileSizeLimit limit(100);
      error = ExportError(&TNCWParser::SaveToWav, dir_ / "full.wav");
    }
    EXPECT_THAT(error, MatchesRegex("NCWPARSER\\.SaveToWav: Can't write WAV file \\(.+\\)")) << frames;
  }
}
#endif

// The entries that take the format of a parsed WAV file: the array of its
// width, or the one their name gives.
TEST(NcwEncoder, WavEntriesEncodeTheParsedFormat) {
  const WavFormat format{.channels = 2, .bits = 16, .frames = 700};
  const Bytes samples = MakeSampleBytes(format);
  TWavParser wav;
  ASSERT_TRUE(wav.OpenStream(std::make_unique<MemoryStream>(MakeWavBytes(format, samples))));
  ASSERT_TRUE(wav.ParseHeader());
  TNCWParser ncw;
  ncw.Samples16.SetLength(samples.size() / 2);
  ASSERT_TRUE(wav.ReadData(ncw.Samples16.Data()));
  ncw.Encode(wav);
  const Bytes from_wav = ncw.EncodedData->Data();
  ncw.Encode(PcmFormat{2, 16, format.rate, 700});
  EXPECT_EQ(from_wav, ncw.EncodedData->Data());

  ncw.Samples8.SetLength(samples.size());
  std::copy(samples.begin(), samples.end(), ncw.Samples8.Data());
  ncw.Encode8(wav);
  EXPECT_EQ(ncw.Header.BitsPerSample, 8);
  EXPECT_EQ(ncw.Header.SampleCount, 700u);
}

}  // namespace
}  // namespace zorvik::test
