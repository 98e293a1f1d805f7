// zorvik-compare-samples as a user runs it on two trees: every line it
// prints, byte for byte, on a pipe and in a terminal with its status line,
// and its exit codes.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compare/CompareFixtures.h"
#include "support/ProgramRunner.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;
using namespace screen;
using Bytes = std::vector<std::uint8_t>;
using Names = std::vector<std::string>;

class CompareProgram : public ::testing::Test {
 protected:
  void Put(const std::string& name, const Bytes& bytes) {
    fs::create_directories(fs::path(dir_ / name).parent_path());
    WriteFileBytes(dir_ / name, bytes);
  }
  // A WAV file below wav/ and its NCW file below ncw/.
  void Converted(const std::string& stem, const Bytes& wav) {
    Put("wav/" + stem + ".wav", wav);
    Put("ncw/" + stem + ".ncw", NcwOf(wav));
  }
  RunOptions Options() const {
    RunOptions options;
    options.cwd = dir_.Path();
    options.program = ZORVIK_COMPARE_BINARY;
    return options;
  }
  RunResult OnPipe(const Names& args) { return RunOnPipe(args, Options()); }
  RunResult InTerminal(const Names& args) { return RunInTerminal(args, Options()); }

  TempDir dir_;
};

const Bytes kLooped = WithChunks(MakeWavBytes({}), {"smpl", "cue ", "LIST"});
const std::string kKeepLine = "KEEP: b/loop.wav: chunks not carried into loop.ncw: 'smpl', 'cue ', 'LIST'";

// Every kind of line, in the order of the names' bytes.
TEST_F(CompareProgram, NamesEveryFileThatDoesNotMatchOrWhoseChunksWereNotCarried) {
  Converted("a", MakeWavBytes({}));
  Converted("b/loop", kLooped);
  Put("wav/c.WAV", MakeWavBytes({}));
  Put("wav/d.wav", MakeWavBytes({}));
  Put("ncw/d.wav", MakeWavBytes({.rate = 48000}));
  Put("wav/notes.txt", {});
  const RunResult r = OnPipe({"wav", "ncw/"});
  EXPECT_EQ(r.out, kKeepLine + "\n" +
                       "MISSING: c.WAV: no ncw/c.ncw or .wav\n"
                       "DIFFERENT: d.wav: channels, sample rate or length differ\n"
                       "2 of 4 WAV files below wav have their samples in ncw\n"
                       "1 WAV file holds chunks that ncw does not carry: keep it\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
}

struct ExitCase {
  const char* name;
  Names args;
  bool looped;  // the tree holds a WAV file with chunks
  int exit_code;
  std::string out;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCode : public CompareProgram, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCode, IsZeroOnlyWhenNothingIsLost) {
  Converted("a", MakeWavBytes({}));
  if (GetParam().looped) Converted("b/loop", kLooped);
  const RunResult r = OnPipe(GetParam().args);
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.out << r.err;
  EXPECT_EQ(r.out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ExitCode,
    ::testing::Values(
        ExitCase{"EveryFileMatches", {"wav", "ncw"}, false, 0, "1 of 1 WAV files below wav have their samples in ncw\n"},
        ExitCase{"ChunksNotCarried",
                 {"wav", "ncw"},
                 true,
                 1,
                 kKeepLine + "\n2 of 2 WAV files below wav have their samples in ncw\n" +
                     "1 WAV file holds chunks that ncw does not carry: keep it\n"},
        ExitCase{"SamplesOnly",
                 {"--samples-only", "wav", "ncw"},
                 true,
                 0,
                 "2 of 2 WAV files below wav have their samples in ncw\n"},
        ExitCase{"NoWavFile", {"ncw", "wav"}, false, 1, "No WAV file below ncw\n"},
        ExitCase{"NoDirectory", {"wav", "missing"}, false, 2, ""},
        ExitCase{"OneDirectory", {"wav"}, false, 2, ""},
        ExitCase{"UnknownOption", {"--chunks", "wav", "ncw"}, false, 2, ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// The status line counts as it goes; the lines printed replace it and stay.
TEST_F(CompareProgram, ShowsAStatusLineInATerminal) {
  Converted("a", MakeWavBytes({}));
  Converted("b/loop", kLooped);
  const RunResult r = InTerminal({"wav", "ncw"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 2]  a.wav...") + Show("[2 from 2]  b/loop.wav...") + kBlank +
                       Line(kKeepLine) + kSave + kBlank +
                       Line("2 of 2 WAV files below wav have their samples in ncw") + kSave + kBlank +
                       Line("1 WAV file holds chunks that ncw does not carry: keep it") + kSave);
  EXPECT_EQ(r.exit_code, 1);
}

// A WAV file beside its NCW file is no counterpart of itself, in one tree.
TEST_F(CompareProgram, ComparesATreeWithItself) {
  Converted("a", MakeWavBytes({}));
  Put("wav/b.wav", MakeWavBytes({}));
  fs::copy_file(dir_ / "ncw/a.ncw", dir_ / "wav/a.ncw");
  const RunResult r = OnPipe({"wav", "wav"});
  EXPECT_EQ(r.out, "MISSING: b.wav: no wav/b.ncw or .wav\n1 of 2 WAV files below wav have their samples in wav\n");
  EXPECT_EQ(r.exit_code, 1);
}

// Files that could not be looked at are never passed over as if checked.
TEST_F(CompareProgram, ADirectoryThatCannotBeReadFailsTheCheck) {
  Converted("a", MakeWavBytes({}));
  Converted("closed/b", MakeWavBytes({}));
  fs::permissions(dir_ / "wav/closed", fs::perms::none);
  RunOptions options = Options();
  // As root, without the capabilities that override permission bits.
  if (::geteuid() == 0) options.launcher = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
  const RunResult r = RunOnPipe({"wav", "ncw"}, options);
  fs::permissions(dir_ / "wav/closed", fs::perms::owner_all);
  EXPECT_EQ(r.err, "zorvik-compare-samples: 'wav/closed/' can't be read: Permission denied\n");
  EXPECT_EQ(r.out, "1 of 1 WAV files below wav have their samples in ncw\n");
  EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace zorvik::test
