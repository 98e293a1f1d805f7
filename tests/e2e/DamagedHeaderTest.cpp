// NCW files whose headers are damaged: fields that contradict the block
// table, or that no WAV file can state. Each is reported with its name, what
// is wrong and the header's numbers, ends the run without -k and counts as
// failed with it, in every mode; nothing is written for it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "support/FileTree.h"
#include "support/ProgramRunner.h"
#include "support/ReportText.h"
#include "support/RunModes.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;
using namespace screen;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

struct Damage {
  const char* name;  // of the file
  std::size_t at;    // header offset of the field
  unsigned bytes;    // 2 or 4
  std::uint32_t value;
  std::string message;
};

// The program's own NCW file of 59,700 stereo frames (117 blocks), damaged
// in one field each.
const std::vector<Damage>& Damages() {
  static const std::vector<Damage> damages = {
      {"rate0.ncw", 12, 4, 0, "Wrong file header (sample rate 0)"},
      {"ratemax.ncw", 12, 4, 2147483647,
       "Wrong file header (sample rate 2,147,483,647: 8,589,934,588 bytes a second, more than a WAV file can state)"},
      {"count0.ncw", 16, 4, 0, "Wrong file header (header says 0 frames, its 117 blocks hold 59,393 to 59,904)"},
      {"count1.ncw", 16, 4, 1, "Wrong file header (header says 1 frame, its 117 blocks hold 59,393 to 59,904)"},
      {"countmore.ncw", 16, 4, 59905,
       "Wrong file header (header says 59,905 frames, its 117 blocks hold 59,393 to 59,904)"},
      {"countmax.ncw", 16, 4, 0xFFFFFFFF,
       "Wrong file header (header says 4,294,967,295 frames, its 117 blocks hold 59,393 to 59,904)"},
      {"bits12.ncw", 10, 2, 12, "NCWPARSER.SaveToWav: Unsupported BitsPerSample"},
      {"bits0.ncw", 10, 2, 0, "NCWPARSER.SaveToWav: Unsupported BitsPerSample"},
      {"channels0.ncw", 8, 2, 0, "Wrong file header (no channels)"},
      {"channels7.ncw", 8, 2, 7, "NCWPARSER: Unsupported number of channels (1 to 6 are supported)"},
  };
  return damages;
}

class DamagedHeader : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteWavFile(scratch_ / "good.wav", {2, 16, 44100, 59700, 5});
    RunOptions options;
    options.cwd = scratch_.Path();
    ASSERT_EQ(RunInTerminal({"good.wav"}, options).exit_code, 0);
    ASSERT_EQ(RunInTerminal({"good.ncw", "back.wav"}, options).exit_code, 0);
    good_ncw_ = ReadFileBytes(scratch_ / "good.ncw");
    good_wav_ = ReadFileBytes(scratch_ / "back.wav");
  }

  void PutDamaged(const std::string& dir) {
    fs::create_directories(dir_ / dir);
    for (const Damage& d : Damages()) {
      Bytes file = good_ncw_;
      if (d.bytes == 2) {
        StoreLE16(&file[d.at], static_cast<std::uint16_t>(d.value));
      } else {
        StoreLE32(&file[d.at], d.value);
      }
      WriteFileBytes(dir_ / (dir + d.name), file);
    }
  }

  RunResult Run(const Names& args) {
    RunOptions options;
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }

  TempDir scratch_;
  TempDir dir_;
  Bytes good_ncw_;
  Bytes good_wav_;
};

// Without -k the first damaged file ends the run: the message on the
// standard error, then the file it arose with.
TEST_F(DamagedHeader, EndsTheRunNamingTheFileAndWhatIsWrong) {
  PutDamaged("");
  for (const Damage& d : Damages()) {
    SCOPED_TRACE(d.name);
    const RunResult r = Run({d.name});
    EXPECT_EQ(r.out, kSave + Show(std::string("[1 from 1]  ") + d.name + "..."));
    EXPECT_EQ(r.err, d.message + "\r\n  ERROR: '" + d.name + "': " + d.message + "\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(Snapshot(dir_.Path()).size(), Damages().size()) << "an output was left";
  }
}

// In list and directory mode the same: the files before it are converted,
// the run ends at it, and nothing of it or of the files after it stays.
TEST_F(DamagedHeader, EndsAListOrDirectoryRunAtTheDamagedFile) {
  for (const Mode mode : {Mode::kList, Mode::kDirectory}) {
    SCOPED_TRACE(ModeName(mode));
    fs::remove_all(dir_ / "lib");
    fs::create_directories(dir_ / "lib");
    WriteFileBytes(dir_ / "lib/a.ncw", good_ncw_);
    Bytes damaged = good_ncw_;
    StoreLE32(&damaged[16], 0);
    WriteFileBytes(dir_ / "lib/b.ncw", damaged);
    WriteFileBytes(dir_ / "lib/c.ncw", good_ncw_);
    WriteFileText(dir_ / "list.txt", "@zorviklist1\nlib/a.ncw\nlib/b.ncw\nlib/c.ncw\n");
    const RunResult r = mode == Mode::kList ? Run({"-l", "list.txt"}) : Run({"-n2w", "lib"});
    const std::string message = "Wrong file header (header says 0 frames, its 117 blocks hold 59,393 to 59,904)";
    EXPECT_EQ(r.err, message + "\r\n  ERROR: 'lib/b.ncw': " + message + "\r\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(ListDirectory(dir_ / "lib"), (Names{"a.ncw", "a.wav", "b.ncw", "c.ncw"}));
    EXPECT_EQ(ReadFileBytes(dir_ / "lib/a.wav"), good_wav_);
  }
}

// With -k every damaged file is reported and counted as failed in each
// mode, and the good file among them converts exactly as before.
TEST_F(DamagedHeader, CountsAsFailedWithKeepGoingInEveryMode) {
  for (const Mode mode : {Mode::kFile, Mode::kList, Mode::kDirectory}) {
    SCOPED_TRACE(ModeName(mode));
    fs::remove_all(dir_ / "lib");
    const std::string dir = "lib/";
    PutDamaged(dir);
    WriteFileBytes(dir_ / (dir + "good.ncw"), good_ncw_);
    // The order directory mode finds them in: by name.
    Names sources;
    for (const Damage& d : Damages()) sources.push_back(dir + d.name);
    sources.push_back(dir + "good.ncw");
    if (mode == Mode::kDirectory) std::sort(sources.begin(), sources.end());

    Names args = {"-k", "-whs"};
    if (mode == Mode::kFile) args.insert(args.end(), sources.begin(), sources.end());
    if (mode == Mode::kDirectory) args.insert(args.end(), {"-n2w", "lib"});
    if (mode == Mode::kList) {
      std::string list = "@zorviklist1\n";
      for (const std::string& s : sources) list += s + "\n";
      WriteFileText(dir_ / "list.txt", list);
      args.insert(args.end(), {"-l", "list.txt"});
    }
    const RunResult r = Run(args);

    const std::string n = std::to_string(sources.size());
    std::string expected = kSave;
    std::string failed;
    for (std::size_t k = 0; k < sources.size(); ++k) {
      expected += Show("[" + std::to_string(k + 1) + " from " + n + "]  " + sources[k] + "...");
      for (const Damage& d : Damages()) {
        if (sources[k] != dir + d.name) continue;
        expected += Line() + Line("  ERROR: '" + sources[k] + "' was not converted: " + d.message) + kSave;
        failed += Line("  failed: '" + sources[k] + "'");
      }
    }
    expected += kFinish + ReportLine(1, 0, 0, 10, 0, good_ncw_.size(), good_wav_.size()) + failed;
    EXPECT_EQ(MaskTime(r.out), expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(ListDirectory(dir_ / "lib").size(), Damages().size() + 2) << "only good.wav is added";
    EXPECT_EQ(ReadFileBytes(dir_ / "lib/good.wav"), good_wav_);
  }
}

// A WAV file that states such a rate is rejected as it is read, so that no
// NCW file comes of it that could not be converted back.
TEST_F(DamagedHeader, WavFileWithSuchARateIsRejected) {
  Bytes wav = good_wav_;
  StoreLE32(&wav[24], 0);
  StoreLE32(&wav[28], 0);
  WriteFileBytes(dir_ / "rate0.wav", wav);
  const RunResult r = Run({"rate0.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  rate0.wav...") + Line() +
                       Line("  ERROR: rate0.wav is not a correct WAV file") +
                       Line("  WAVPARSER: Bad file header (SampleRate)") + kSave + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ListDirectory(dir_.Path()), Names{"rate0.wav"});
}

}  // namespace
}  // namespace zorvik::test
