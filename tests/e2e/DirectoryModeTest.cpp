// Directory mode end to end, in a pseudo-terminal.

#include <gtest/gtest.h>
#include <sys/stat.h>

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

class DirectoryMode : public ::testing::Test {
 protected:
  DirectoryMode() {
    // A parent stands before its children, since mkdir makes one level at a time. "src/x.wav" is a
    // directory whose name looks like a source file and must not be converted.
    for (const char* sub : {"src", "src/a", "src/a/b", "src/empty", "src/x.wav"}) {
      ::mkdir((dir_ / sub).c_str(), 0777);
    }
    WriteWavFile(dir_ / "src/one.wav", {1, 16, 44100, 700, 1});
    WriteWavFile(dir_ / "src/TWO.WAV", {2, 24, 48000, 100, 2});
    // 513 frames are one more than an NCW block of 512 holds, so the second block is nearly empty.
    WriteWavFile(dir_ / "src/a/b/deep.wav", {2, 16, 44100, 513, 3});
    WriteFileText(dir_ / "src/notes.txt", "");
  }
  RunResult Run(const Names& args) {
    RunOptions options;
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }

  // GoogleTest builds the fixture anew for each test, so the outputs of one test are not found by
  // the next.
  TempDir dir_;
};

TEST_F(DirectoryMode, OneDirectoryPutsOutputsBesideSources) {
  const RunResult r = Run({"-w2n", "src"});
  // Names come in case-insensitive order; the last status text stays.
  EXPECT_EQ(r.out, kSave + Show("src/one.wav...") + Show("src/TWO.WAV..."));
  EXPECT_EQ(r.exit_code, 0);
  // The listing sorts capitals first, unlike the order in which the program shows the files. The
  // new extension is in lower case even for TWO.WAV, and the directory x.wav yields no x.ncw.
  EXPECT_EQ(ListDirectory(dir_ / "src"), (Names{"TWO.WAV", "TWO.ncw", "a", "empty", "notes.txt", "one.ncw",
                                                 "one.wav", "x.wav"}));
  // Without -r the subdirectories are not entered, so deep.wav gets no counterpart.
  EXPECT_EQ(ListDirectory(dir_ / "src/a/b"), (Names{"deep.wav"}));
}

TEST_F(DirectoryMode, RecursiveMirrorsTheTreeAndCreatesOnlyDirectoriesWithOutputs) {
  ASSERT_EQ(Run({"-w2n", "-r", "src", "ncw"}).exit_code, 0);
  // "empty" and "x.wav" hold nothing to convert and are therefore not mirrored.
  EXPECT_EQ(ListDirectory(dir_ / "ncw"), (Names{"TWO.ncw", "a", "one.ncw"}));
  EXPECT_EQ(ListDirectory(dir_ / "ncw/a"), (Names{"b"}));
  EXPECT_EQ(ListDirectory(dir_ / "ncw/a/b"), (Names{"deep.ncw"}));

  // The slash after "ncw" must not appear twice in the names shown. Files of a directory come
  // before those of its subdirectories, so a/b/deep.ncw is last although "a" sorts before "one".
  const RunResult r = Run({"-n2w", "-rec", "ncw/", "back"});
  EXPECT_EQ(r.out, kSave + Show("ncw/one.ncw...") + Show("ncw/TWO.ncw...") + Show("ncw/a/b/deep.ncw..."));
  EXPECT_EQ(ReadFileBytes(dir_ / "back/a/b/deep.wav"), ReadFileBytes(dir_ / "src/a/b/deep.wav"));
  EXPECT_EQ(ReadFileBytes(dir_ / "back/one.wav"), ReadFileBytes(dir_ / "src/one.wav"));
}

TEST_F(DirectoryMode, FailedFileStaysOnScreenAndTheNextStartsBelow) {
  // Four bytes are too few for a WAV header. Even without -k the run goes on after such a file,
  // and "bad" sorts first, so both good files have to follow it.
  WriteFileText(dir_ / "src/bad.wav", "RIFF");
  const RunResult r = Run({"-w2n", "src", "out"});
  EXPECT_EQ(r.out, kSave + Show("src/bad.wav...") + Line() + Line("  ERROR: src/bad.wav is not a correct WAV file") +
                       Line("  WAVPARSER: Wrong file size or bad header") + kSave + Show("src/one.wav...") +
                       Show("src/TWO.WAV..."));
  EXPECT_EQ(ListDirectory(dir_ / "out"), (Names{"TWO.ncw", "one.ncw"}));
}

// Several files are converted at once; what the run shows and names still
// follows the search order, and an error that ends the run leaves nothing of
// the files after it.
TEST_F(DirectoryMode, ManyFilesKeepTheirOrderAndAnErrorEndsTheRunCleanly) {
  ::mkdir((dir_ / "many").c_str(), 0777);
  std::string shown = kSave;
  Names sources;
  for (int k = 0; k < 40; ++k) {
    // Two digits make the order by name the same as the order by number: f09 comes before f10.
    const std::string name = std::string(k < 10 ? "f0" : "f") + std::to_string(k);
    // The length grows with k, from no frames at all in f00 to 11,700 in f39, so the conversions
    // take unequal amounts of work.
    WriteWavFile(dir_ / ("many/" + name + ".wav"), {2, 16, 44100, static_cast<std::uint32_t>(300 * k), 10u + k});
    sources.push_back(name);
  }
  // Both give "dup.ncw": the first found takes it.
  WriteWavFile(dir_ / "many/dup.WAV", {1, 16, 44100, 100, 1});
  // The two names differ only in case, which needs a file system that tells them apart. Their
  // lengths of 100 and 200 frames show later which one got the plain name; the other becomes
  // dup_1.ncw.
  WriteWavFile(dir_ / "many/dup.wav", {1, 16, 44100, 200, 2});
  const RunResult w2n = Run({"-w2n", "many", "ncw"});
  shown += Show("many/dup.WAV...") + Show("many/dup.wav...");
  for (const std::string& name : sources) shown += Show("many/" + name + ".wav...");
  EXPECT_EQ(w2n.out, shown);
  ASSERT_EQ(w2n.exit_code, 0);

  // This replaces the valid output of the first run, with 19 more files sorted after it.
  WriteFileText(dir_ / "ncw/f20.ncw", "not an NCW file");
  const RunResult n2w = Run({"-n2w", "ncw", "back"});
  EXPECT_EQ(n2w.exit_code, 1);
  EXPECT_EQ(n2w.err, "Wrong file signature\r\n  ERROR: 'ncw/f20.ncw': Wrong file signature\r\n");
  std::string until_error = kSave + Show("ncw/dup.ncw...") + Show("ncw/dup_1.ncw...");
  Names converted = {"dup.wav", "dup_1.wav"};
  // f20 is shown because its status text comes before its failure, but it is not among the
  // outputs. That leaves 22 files: the two dups and f00 to f19.
  for (int k = 0; k <= 20; ++k) {
    until_error += Show("ncw/" + sources[k] + ".ncw...");
    if (k < 20) converted.push_back(sources[k] + ".wav");
  }
  EXPECT_EQ(n2w.out, until_error);
  EXPECT_EQ(ListDirectory(dir_ / "back"), converted);  // and no temporary file
  EXPECT_EQ(ReadFileBytes(dir_ / "back/dup.wav"), ReadFileBytes(dir_ / "many/dup.WAV"));
  // The file just before the failing one must be complete, not cut off by the end of the run.
  EXPECT_EQ(ReadFileBytes(dir_ / "back/f19.wav"), ReadFileBytes(dir_ / "many/f19.wav"));
}

TEST_F(DirectoryMode, NoMatchPrintsNothing) {
  const RunResult r = Run({"-n2w", "-r", "src"});
  EXPECT_EQ(r.out, kSave);  // the saved cursor position is all, nothing shows
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace zorvik::test
