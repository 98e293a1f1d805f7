// Interoperation with sox: files sox writes (standard and extensible, with
// extra chunks) are read sample-exact, and sox reads the files written here.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/ByteOrder.h"
#include "support/TempDir.h"
#include "wav/WAVParser3.h"
#include "wav/WavFixtures.h"

namespace zorvik::test {
namespace {

// Checks the WAV parser against sox in both directions, driving sox through shell commands. In one
// direction sox synthesizes a file, a second sox run dumps its samples as raw bytes, and the
// parser must return those bytes, once from the file as written and once from a copy with a LIST
// chunk spliced in. In the other the parser writes noise, and sox must report the same header
// values and give back the same bytes. Each test works in its own temporary directory, and both
// fixtures skip when the shell finds no sox.
bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

// Runs a shell command; its standard output, or nullopt when it failed.
std::optional<std::string> RunShell(const std::string& command) {
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // A command that prints nothing but succeeds still returns an engaged, empty string, so
  // EXPECT_TRUE on the result tests the exit status and not the text.
  if (::pclose(pipe) != 0) return std::nullopt;
  return out;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

// The sample bytes of a WAV file as sox hands them out raw.
Bytes SoxRaw(const TempDir& dir, const std::string& wav) {
  const std::string raw = dir / "out.raw";
  EXPECT_TRUE(RunShell("sox " + Quote(wav) + " -t raw " + Quote(raw)));
  return ReadFileBytes(raw);
}

Bytes ReadWithParser(const std::string& wav, TWavParser& parser) {
  EXPECT_TRUE(parser.OpenFile(wav));
  if (!parser.ParseHeader()) {
    ADD_FAILURE() << parser.ErrorMessage;
    // The empty result cannot equal the expected samples, because the caller has asserted that
    // those are not empty.
    return {};
  }
  // ReadData fills exactly this many bytes: 4800 frames of 24-bit stereo take 4800 * 6 = 28800.
  // Widening first keeps the product from wrapping at 32 bits.
  Bytes data(std::size_t{parser.SampleCount} * parser.WavHeader.BlockAlign);
  EXPECT_TRUE(parser.ReadData(data.data()));
  return data;
}

// A LIST INFO chunk as common tools write it, inserted right after "fmt ".
Bytes WithListChunk(Bytes file) {
  // The fmt size sits at offset 16 and its content starts at 20, so the chunk ends at 36 for a
  // size of 16 and at 60 for a size of 40.
  const std::size_t fmt_end = 20 + LoadLE32(file.data() + 16);
  const std::string software = "Zorvik test tool";
  const Bytes info = {'I', 'N', 'F', 'O'};
  const Bytes list = Chunk("LIST", Concat({info, Chunk("ISFT", Bytes(software.begin(), software.end()))}));
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(fmt_end), list.begin(), list.end());
  // ParseHeader refuses a file whose RIFF size plus 8 is not the file size, so the inserted bytes
  // must be counted here.
  StoreLE32(file.data() + 4, static_cast<std::uint32_t>(file.size() - 8));
  return file;
}

struct SoxFile {
  const char* name;
  const char* options;  // output options of sox
  bool extensible;
  std::uint16_t channels;
  std::uint16_t bits;
};

void PrintTo(const SoxFile& f, std::ostream* os) { *os << f.name; }

class ReadsSoxFiles : public ::testing::TestWithParam<SoxFile> {
 protected:
  void SetUp() override {
    if (!HaveSox()) GTEST_SKIP() << "sox is not on PATH";
  }
};

TEST_P(ReadsSoxFiles, SampleExact) {
  const SoxFile& f = GetParam();
  TempDir dir;
  const std::string wav = dir / "sox.wav";
  // 0.1 s at 48000 Hz gives the 4800 frames expected below.
  ASSERT_TRUE(RunShell(std::string("sox -n -r 48000 ") + f.options + " " + Quote(wav) + " synth 0.1 sine 440 sine 1000"));
  const Bytes raw = SoxRaw(dir, wav);
  ASSERT_FALSE(raw.empty());

  const Bytes plain = ReadFileBytes(wav);
  WriteFileBytes(dir / "list.wav", WithListChunk(plain));
  for (const std::string& name : {wav, dir / "list.wav"}) {
    SCOPED_TRACE(name);
    TWavParser parser;
    EXPECT_EQ(ReadWithParser(name, parser), raw);
    EXPECT_EQ(parser.Extensible, f.extensible);
    EXPECT_EQ(parser.WavHeader.Channels, f.channels);
    EXPECT_EQ(parser.WavHeader.BitsPerSample, f.bits);
    EXPECT_EQ(parser.WavHeader.SampleRate, 48000u);
    EXPECT_EQ(parser.SampleCount, 4800u);
  }
}

// The two 24-bit stereo rows differ only in "-t wavpcm", which makes sox write the plain PCM tag
// instead of the extensible one.
INSTANTIATE_TEST_SUITE_P(
    Wav, ReadsSoxFiles,
    ::testing::Values(SoxFile{"Standard8Mono", "-b 8 -c 1 -e unsigned", false, 1, 8},
                      SoxFile{"Standard16Stereo", "-b 16 -c 2 -e signed -t wavpcm", false, 2, 16},
                      SoxFile{"Standard24Stereo", "-b 24 -c 2 -e signed -t wavpcm", false, 2, 24},
                      SoxFile{"Standard32Mono", "-b 32 -c 1 -e signed -t wavpcm", false, 1, 32},
                      SoxFile{"Extensible24Stereo", "-b 24 -c 2 -e signed", true, 2, 24},
                      SoxFile{"Extensible32Stereo", "-b 32 -c 2 -e signed", true, 2, 32}),
    [](const auto& c) { return std::string(c.param.name); });

class SoxReadsOwnFiles : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    if (!HaveSox()) GTEST_SKIP() << "sox is not on PATH";
  }
};

TEST_P(SoxReadsOwnFiles, SampleExact) {
  const Layout& p = GetParam();
  // An odd count: with 3-byte frames the data is 2997 bytes, an odd size that must be written and
  // read without a pad byte.
  const std::uint32_t frames = 999;
  const std::uint16_t align = static_cast<std::uint16_t>(p.channels * p.bits / 8);
  const Bytes data = Noise(std::size_t{frames} * align, p.bits);
  TempDir dir;
  const std::string wav = dir / "own.wav";
  TWavParser writer;
  // The format has to be set before CreateWavFile, which writes the header from these fields at
  // once.
  SetFormat(writer, p.tag, p.channels, p.bits, 22050, static_cast<std::uint32_t>(data.size()));
  ASSERT_TRUE(writer.CreateWavFile(wav));
  ASSERT_TRUE(writer.WriteData(data.data(), static_cast<std::int32_t>(data.size())));
  // CreateWavFile returns true even if the header write failed, so this result is what proves the
  // file complete before sox opens it.
  ASSERT_TRUE(writer.CloseFile());

  EXPECT_EQ(RunShell("sox --i -r " + Quote(wav)), "22050\n");
  EXPECT_EQ(RunShell("sox --i -c " + Quote(wav)), std::to_string(p.channels) + "\n");
  EXPECT_EQ(RunShell("sox --i -b " + Quote(wav)), std::to_string(p.bits) + "\n");
  // sox counts samples per channel here, so stereo files also print 999.
  EXPECT_EQ(RunShell("sox --i -s " + Quote(wav)), std::to_string(frames) + "\n");
  EXPECT_EQ(SoxRaw(dir, wav), data);
}

INSTANTIATE_TEST_SUITE_P(Wav, SoxReadsOwnFiles, ::testing::ValuesIn(AllLayouts()),
                         [](const auto& c) { return LayoutName(c.param); });

}  // namespace
}  // namespace zorvik::test
