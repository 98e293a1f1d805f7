// Writing: both header forms byte for byte, round trips through the reader,
// and outputs that must never pass for complete (short writes, no output).

#include <gtest/gtest.h>
#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/ByteOrder.h"
#include "support/TempDir.h"
#include "wav/WAVParser3.h"
#include "wav/WavFixtures.h"

namespace zorvik::test {
namespace {

// Writes in the pieces the decoder uses: 1024 bytes, then the remainder.
bool WriteInPieces(TWavParser& parser, const Bytes& data) {
  bool ok = true;
  for (std::size_t at = 0; at < data.size(); at += 1024) {
    const std::size_t n = std::min<std::size_t>(1024, data.size() - at);
    // WriteData stands left of && so that it is called for every piece, even after a failure. 6004
    // bytes go out as five pieces of 1024 and one of 884; empty data makes no call and returns
    // true.
    ok = parser.WriteData(data.data() + at, static_cast<std::int32_t>(n)) && ok;
  }
  return ok;
}

// Accepts the first `limit` bytes, then refuses every write, as a full disk does.
class FullAfter final : public Stream {
 public:
  explicit FullAfter(std::size_t limit) : limit_(limit) {}
  // The writer calls only Write and Flush on its output, so the reading and seeking overrides can
  // be stubs.
  std::size_t Read(void*, std::size_t) override { return 0; }
  std::size_t ReadAt(std::uint64_t, void*, std::size_t) const override { return 0; }
  bool Write(const void*, std::size_t count) override {
    // A write that does not fit is refused whole and leaves stored_ unchanged; there are no
    // partial writes.
    if (stored_ + count > limit_) return false;
    stored_ += count;
    return true;
  }
  bool Seek(std::uint64_t) override { return false; }
  std::uint64_t Position() const override { return stored_; }
  std::uint64_t Size() const override { return stored_; }

 private:
  std::size_t limit_;
  std::size_t stored_ = 0;
};

TEST(WavWriter, StandardHeaderBytes) {
  TWavParser parser;
  SetFormat(parser, kWaveFormatPcm, 2, 16, 44100, 0);
  MemoryStream out;
  ASSERT_TRUE(parser.CreateWavStream(out));
  // Numbers are little-endian: 0x44 0xAC is 44100, and 0x0002B110 is 176400, the byte rate of
  // 44100 frames of 4 bytes. With no data the RIFF size is just the 36 header bytes it adds to
  // DataSize.
  const Bytes expected = {'R', 'I', 'F', 'F', 36,   0,    0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16,  0,   0,   0,   1,    0,    2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0,
                          4,   0,   16,  0,   'd', 'a', 't', 'a', 0,  0,    0, 0};
  EXPECT_EQ(out.Data(), expected);
  EXPECT_FALSE(parser.Extensible);
  EXPECT_EQ(parser.WavHeader.RiffSize, 36u);
  EXPECT_EQ(parser.WavHeader.FmtSize, 16u);
  // Zero bytes were declared and zero written, so the size check at closing passes.
  EXPECT_TRUE(parser.CloseFile());
  EXPECT_FALSE(parser.HasError);
}

TEST(WavWriter, ExtensibleHeaderBytes) {
  TWavParser parser;
  SetFormat(parser, kWaveFormatExtensible, 2, 24, 48000, 1000);
  MemoryStream out;
  ASSERT_TRUE(parser.CreateWavStream(out));
  // The RIFF size 0x0424 is 1060, the 1000 data bytes plus 60. The byte rate 0x00046500 is 288000,
  // or 48000 * 6. After the bit depth come the extension size 22, the valid bits 24 and a zero
  // channel mask.
  Bytes expected = {'R', 'I', 'F', 'F', 0x24, 0x04, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                    40, 0, 0, 0, 0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0x65, 0x04, 0,
                    6, 0, 24, 0, 22, 0, 24, 0, 0, 0, 0, 0};
  expected.insert(expected.end(), PcmSubFormat.begin(), PcmSubFormat.end());
  expected.insert(expected.end(), {'d', 'a', 't', 'a', 0xE8, 0x03, 0, 0});
  EXPECT_EQ(out.Data(), expected);
  EXPECT_TRUE(parser.Extensible);
  // The writer copies this from BitsPerSample while it builds the extensible header.
  EXPECT_EQ(parser.WavHeader.ValidBitsPerSample, 24);
}

TEST(WavWriter, OddDataSizeHasNoPadByte) {
  TempDir dir;
  TWavParser writer;
  SetFormat(writer, kWaveFormatPcm, 1, 8, 22050, 3);
  ASSERT_TRUE(writer.CreateWavFile(dir / "odd.wav"));
  ASSERT_TRUE(writer.WriteData("\x01\x80\xFF", 3));
  ASSERT_TRUE(writer.CloseFile());
  const Bytes file = ReadFileBytes(dir / "odd.wav");
  // 44 header bytes plus 3 data bytes. The RIFF size is then 36 + 3 = 39, which is the file size
  // less 8, as ParseHeader demands.
  ASSERT_EQ(file.size(), 47u);
  EXPECT_EQ(LoadLE32(file.data() + 4), 39u);
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), (Bytes{0x01, 0x80, 0xFF}));
}

TEST(WavWriter, CreatingOverAnExistingFileReplacesIt) {
  TempDir dir;
  // The old content is longer than the new 48-byte file, so a tail left over from it would show in
  // the size.
  WriteFileBytes(dir / "a.wav", Noise(5000));
  TWavParser writer;
  SetFormat(writer, kWaveFormatPcm, 2, 16, 44100, 4);
  ASSERT_TRUE(writer.CreateWavFile(dir / "a.wav"));
  ASSERT_TRUE(writer.WriteData("\x01\x02\x03\x04", 4));
  ASSERT_TRUE(writer.CloseFile());
  EXPECT_EQ(ReadFileBytes(dir / "a.wav").size(), 48u);
}

// The header is not written, the file stays empty; CreateWavFile still
// succeeds, but the output is reported as incomplete when it is closed.
TEST(WavWriter, UnknownFormatTagWritesNoHeader) {
  TempDir dir;
  TWavParser writer;
  SetFormat(writer, 3, 2, 32, 44100, 8);
  EXPECT_TRUE(writer.CreateWavFile(dir / "a.wav"));
  EXPECT_EQ(writer.ErrorMessage, "Non supported WAV format");
  // The refused header has already marked the output as failed, so WriteBytes returns false
  // without touching the file.
  EXPECT_FALSE(writer.WriteData("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  EXPECT_FALSE(writer.CloseFile());
  // Closing also finds 0 bytes written where 8 were declared, but FailOutput keeps the first
  // message.
  EXPECT_EQ(writer.ErrorMessage, "Non supported WAV format");
  EXPECT_TRUE(ReadFileBytes(dir / "a.wav").empty());
}

class WavRoundTrip : public ::testing::TestWithParam<Layout> {};

TEST_P(WavRoundTrip, ReaderGetsBackWhatWasWritten) {
  const Layout& p = GetParam();
  const std::uint32_t frames = 1501;  // not a multiple of the 1024-byte pieces
  const Bytes data = Noise(std::size_t{frames} * p.channels * p.bits / 8, p.bits + p.channels);
  TempDir dir;
  TWavParser writer;
  SetFormat(writer, p.tag, p.channels, p.bits, 96000, static_cast<std::uint32_t>(data.size()));
  ASSERT_TRUE(writer.CreateWavFile(dir / "a.wav"));
  ASSERT_TRUE(WriteInPieces(writer, data));
  ASSERT_TRUE(writer.CloseFile()) << writer.ErrorMessage;

  const bool extensible = p.tag == kWaveFormatExtensible;
  // The header is 36 or 60 record bytes plus 8 for the data chunk's id and size. The reader's
  // DataPos below must land on the same offset.
  EXPECT_EQ(ReadFileBytes(dir / "a.wav").size(), data.size() + (extensible ? 68 : 44));
  TWavParser reader;
  ASSERT_TRUE(reader.OpenFile(dir / "a.wav"));
  ASSERT_TRUE(reader.ParseHeader()) << reader.ErrorMessage;
  EXPECT_EQ(reader.DataPos, extensible ? 68u : 44u);
  EXPECT_EQ(reader.Extensible, extensible);
  EXPECT_EQ(reader.SampleCount, frames);
  EXPECT_EQ(reader.WavHeader.Channels, p.channels);
  EXPECT_EQ(reader.WavHeader.BitsPerSample, p.bits);
  EXPECT_EQ(reader.WavHeader.SampleRate, 96000u);
  Bytes back(data.size());
  ASSERT_TRUE(reader.ReadData(back.data()));
  EXPECT_EQ(back, data);
}

INSTANTIATE_TEST_SUITE_P(Wav, WavRoundTrip, ::testing::ValuesIn(AllLayouts()),
                         [](const auto& c) { return LayoutName(c.param); });

TEST(WavWriterFailure, WithoutAnOutputNothingIsWritten) {
  TWavParser writer;
  SetFormat(writer, kWaveFormatPcm, 2, 16, 44100, 4);
  EXPECT_FALSE(writer.WriteHeader());
  EXPECT_EQ(writer.ErrorMessage, "File not opened");
  EXPECT_FALSE(writer.WriteData("\x01\x02\x03\x04", 4));
  // With no output there is no size to compare; the result is false because the refused header
  // write is still recorded.
  EXPECT_FALSE(writer.CloseFile());
  EXPECT_EQ(writer.ErrorMessage, "File not opened");
}

// The first cause survives the writes the caller goes on with.
TEST(WavWriterFailure, FailedCreateKeepsItsReason) {
  TempDir dir;
  TWavParser writer;
  SetFormat(writer, kWaveFormatPcm, 2, 16, 44100, 4);
  EXPECT_FALSE(writer.CreateWavFile(dir / "missing/a.wav"));
  EXPECT_EQ(writer.ErrorMessage, "Can't open file");
  // Stream is assigned only after a successful open, and the output pointer is cleared, so the
  // write below has nowhere to go.
  EXPECT_EQ(writer.Stream, nullptr);
  EXPECT_FALSE(writer.WriteData("\x01\x02\x03\x04", 4));
  EXPECT_FALSE(writer.CloseFile());
  EXPECT_EQ(writer.ErrorMessage, "Can't open file");

  // The path is an existing directory, which cannot be opened as a file for writing.
  EXPECT_FALSE(writer.CreateWavFile(dir.Path()));
  EXPECT_EQ(writer.ErrorMessage, "Can't open file");
}

TEST(WavWriterFailure, ShortWritesMakeTheOutputFail) {
  const Bytes data = Noise(4000);
  // Full inside the header, at its end, and inside the data.
  for (std::size_t limit : {20u, 44u, 44u + 2048u + 100u}) {
    SCOPED_TRACE(limit);
    TWavParser writer;
    SetFormat(writer, kWaveFormatPcm, 2, 16, 44100, static_cast<std::uint32_t>(data.size()));
    // With a limit of 20 the 44-byte header is refused whole. With 44 the header fits and the
    // first piece fails. With 2192 the header and two pieces make 2092 bytes, and the third piece
    // would reach 3116.
    FullAfter out(limit);
    // Still true when the header was refused, because AttachOutput ignores the result of
    // WriteHeader; the failure surfaces in the writes and in CloseFile.
    EXPECT_TRUE(writer.CreateWavStream(out));
    EXPECT_FALSE(WriteInPieces(writer, data));
    EXPECT_FALSE(writer.CloseFile());
    EXPECT_EQ(writer.ErrorMessage, "Error while writing the file");
  }
}

TEST(WavWriterFailure, DataSizeMustMatchTheHeader) {
  for (std::size_t written : {0u, 7u, 9u}) {
    SCOPED_TRACE(written);
    TWavParser writer;
    SetFormat(writer, kWaveFormatPcm, 1, 8, 8000, 8);
    MemoryStream out;
    ASSERT_TRUE(writer.CreateWavStream(out));
    // The header declares 8 bytes, yet WriteData accepts 7 or 9 without complaint, as the count is
    // compared with DataSize only in CloseFile.
    ASSERT_TRUE(WriteInPieces(writer, Noise(written)));
    EXPECT_FALSE(writer.CloseFile());
    EXPECT_EQ(writer.ErrorMessage, "Written data size differs from the header");
  }
}

TEST(WavWriterFailure, NegativeCountIsRefused) {
  TWavParser writer;
  SetFormat(writer, kWaveFormatPcm, 1, 8, 8000, 0);
  MemoryStream out;
  ASSERT_TRUE(writer.CreateWavStream(out));
  // Converted to std::size_t, -1 would become a huge count, so WriteData refuses it before the
  // conversion.
  EXPECT_FALSE(writer.WriteData("", -1));
  EXPECT_EQ(writer.ErrorMessage, "Wrong data size");
  // The 0 bytes written do match the declared 0, so it is the refused call alone that makes
  // closing fail.
  EXPECT_FALSE(writer.CloseFile());
}

// The RIFF size is DataSize plus the header's 36 or 60 bytes and must fit 32 bits.
TEST(WavWriterFailure, DataTooLargeForTheRiffSize) {
  // For PCM, 0xFFFFFFFF - 36 data bytes plus 36 give exactly 0xFFFFFFFF; one byte more would wrap
  // the RIFF size to 0.
  const struct {
    std::uint16_t tag;
    std::uint32_t data_size;
    bool fits;
  } cases[] = {
      {kWaveFormatPcm, 0xFFFFFFFFu - 36, true},
      {kWaveFormatPcm, 0xFFFFFFFFu - 35, false},
      {kWaveFormatExtensible, 0xFFFFFFFFu - 60, true},
      {kWaveFormatExtensible, 0xFFFFFFFFu - 59, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data_size);
    TWavParser writer;
    SetFormat(writer, c.tag, 2, 16, 44100, c.data_size);
    // Only the header is written, so sizes near 4 GiB need no such data. For the same reason the
    // fitting cases are not closed: CloseFile would report a size mismatch.
    MemoryStream out;
    ASSERT_TRUE(writer.CreateWavStream(out));
    EXPECT_EQ(writer.HasError, !c.fits);
    const Bytes& written = out.Data();
    if (c.fits) {
      ASSERT_GE(written.size(), 8u);
      EXPECT_EQ(LoadLE32(written.data() + 4), 0xFFFFFFFFu);
    } else {
      // The size is checked before the header is encoded, so a refusal leaves the output
      // untouched.
      EXPECT_TRUE(written.empty());
      EXPECT_FALSE(writer.CloseFile());
      EXPECT_EQ(writer.ErrorMessage, "Data too large for a WAV file");
    }
  }
}

// Windows has no file size limit to stand in for a full disk.
#if !defined(_WIN32)
// A real file on a file system that refuses to grow: the buffered stream
// shows the failure only when it flushes, so CloseFile must catch it.
TEST(WavWriterFailure, FileSizeLimitMakesCloseFail) {
  TempDir dir;
  const std::string name = dir / "a.wav";
  const Bytes data = Noise(64 * 1024);
  // The file size limit holds for a whole process, so it is set in a child and the test runner
  // keeps its own.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // Test failures recorded in the child would not reach the parent, so the exit code carries the
  // verdict. Leaving through _exit skips destructors and exit handlers, so the child's copy of dir
  // cleans up nothing the parent still needs.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // The file may not grow past 4096 bytes, far below the 65580 of a complete one. With SIGXFSZ
    // ignored, a write beyond the limit returns an error instead of killing the child.
    const struct rlimit limit = {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TWavParser writer;
    SetFormat(writer, kWaveFormatPcm, 2, 16, 44100, static_cast<std::uint32_t>(data.size()));
    const bool created = writer.CreateWavFile(name);
    // The result is ignored because buffering decides whether a write or only the final flush
    // notices the limit; CloseFile must report it either way.
    WriteInPieces(writer, data);
    const bool closed = writer.CloseFile();
    ::_exit(created && !closed && writer.ErrorMessage == "Error while writing the file" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child killed by a signal has no exit code to read, so this is checked first.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // What did reach the disk does not pass for a complete WAV file.
  TWavParser reader;
  // The header promises 36 + 65536 + 8 = 65580 bytes, while at most 4096 are on disk, so
  // ParseHeader stops at the RIFF size. That message also shows that the start of the header was
  // written.
  ASSERT_TRUE(reader.OpenFile(name));
  EXPECT_FALSE(reader.ParseHeader());
  EXPECT_EQ(reader.ErrorMessage, "Wrong file size or bad header");
}
#endif

}  // namespace
}  // namespace zorvik::test
