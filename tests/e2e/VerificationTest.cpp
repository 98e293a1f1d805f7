// The encoder's proof as a user meets it: a program built with a fault
// planted in one coded block (tests/spoiling) refuses that file with two
// lines, leaves nothing of it behind, and goes on with the next file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using namespace screen;
using Names = std::vector<std::string>;

// 40 blocks: the fault goes into block 37.
constexpr std::uint32_t kSpoiledFrames = 40 * 512;

std::string Refusal(const std::string& source, unsigned channel) {
  return Line() + Line("  ERROR: " + source + " was not converted: its NCW did not decode to the same samples") +
         Line("  NCWPARSER: block 37, channel " + std::to_string(channel) + " differs from the source");
}

class Verification : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ZORVIK_VERIFY) GTEST_SKIP() << "built without verification (ZORVIK_VERIFY=OFF)";
  }
  // The spoiling program, with the fault in block 37 of the given channel.
  RunResult RunSpoiling(const Names& args, unsigned channel, const std::string& program = ZORVIK_SPOILING_BINARY) {
    RunOptions options;
    options.cwd = dir_.Path();
    options.launcher = {"env", "ZORVIK_SPOIL=37 " + std::to_string(channel)};
    options.program = program;
    return RunInTerminal(args, options);
  }

  TempDir dir_;
};

TEST_F(Verification, ASpoiledFileIsRefusedInEveryLayoutAndTheNextConverts) {
  for (const std::uint16_t bits : {8, 16, 24, 32}) {
    for (const std::uint16_t channels : {1, 2}) {
      SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
      WriteWavFile(dir_ / "big.wav", {channels, bits, 44100, kSpoiledFrames, bits});
      WriteWavFile(dir_ / "next.wav", {channels, bits, 44100, 1000, 2});  // two blocks: not spoiled
      const unsigned channel = channels - 1u;
      const RunResult r = RunSpoiling({"big.wav", "next.wav"}, channel);
      EXPECT_EQ(r.out, kSave + Show("[1 from 2]  big.wav...") + Refusal("big.wav", channel) + kSave +
                           Show("[2 from 2]  next.wav...") + kFinish);
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"big.wav", "next.ncw", "next.wav"}));
      std::filesystem::remove(dir_ / "next.ncw");
    }
  }
  // The program itself has no such fault, whatever its environment says.
  const RunResult r = RunSpoiling({"big.wav"}, 1, ProgramPath());
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  big.wav...") + kFinish);
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"big.ncw", "big.wav", "next.wav"}));
}

// Files are prepared several at once there; the refusal still comes in the
// search's order, and an output it would have replaced stays as it was.
TEST_F(Verification, DirectoryModeRefusesTheSpoiledFileInTurn) {
  std::filesystem::create_directories(dir_ / "src/sub");
  std::filesystem::create_directories(dir_ / "out");
  WriteWavFile(dir_ / "src/a.wav", {2, 16, 44100, kSpoiledFrames, 1});
  WriteWavFile(dir_ / "src/sub/b.wav", {2, 16, 44100, 3000, 2});
  const std::string earlier = "an earlier output";
  WriteFileText(dir_ / "out/a.ncw", earlier);
  const RunResult r = RunSpoiling({"-w2n", "-rec", "-rw", "src", "out"}, 0);
  EXPECT_EQ(r.out, kSave + Show("src/a.wav...") + Refusal("src/a.wav", 0) + kSave + Show("src/sub/b.wav..."));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_ / "out"), (Names{"a.ncw", "sub"}));
  EXPECT_EQ(ReadFileBytes(dir_ / "out/a.ncw"), std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
  EXPECT_EQ(ListDirectory(dir_ / "out/sub"), (Names{"b.ncw"}));
}

}  // namespace
}  // namespace zorvik::test
