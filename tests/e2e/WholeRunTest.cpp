// Runs over a whole library: resuming with -s after a signal, going on past
// damaged files with -k, the report that ends such runs and its exit codes,
// the chunks a WAV holds beyond its samples, the outputs' modification
// times, and names with control characters.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "support/FileTree.h"
#include "support/ProgramRunner.h"
#include "support/ReportText.h"
#include "support/RunModes.h"
#include "support/Screen.h"
#include "support/SlowSources.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;
using namespace screen;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

class WholeRun : public ::testing::Test {
 protected:
  RunResult Run(const Names& args, RunOptions options = {}) {
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }

  void Put(const std::string& name, const Bytes& bytes) {
    fs::create_directories(fs::path(dir_ / name).parent_path());
    WriteFileBytes(dir_ / name, bytes);
  }

  // Small WAV files and their NCW files, made by the program, by name
  // without extension; the WAV files come back from their NCW files.
  void MakeWavAndNcw(const Names& names) {
    TempDir scratch;
    Names wavs;
    for (std::size_t i = 0; i < names.size(); ++i) {
      wavs.push_back(names[i] + ".wav");
      WriteWavFile(scratch / wavs.back(), {static_cast<std::uint16_t>(1 + i % 2), 16, 44100,
                                            static_cast<std::uint32_t>(700 + 301 * i), static_cast<std::uint32_t>(i)});
    }
    RunOptions options;
    options.cwd = scratch.Path();
    ASSERT_EQ(RunInTerminal(wavs, options).exit_code, 0);
    for (const std::string& name : names) {
      wav_[name] = ReadFileBytes(scratch / (name + ".wav"));
      ncw_[name] = ReadFileBytes(scratch / (name + ".ncw"));
    }
  }

  Bytes Content(const std::string& name) const { return ReadFileBytes(dir_ / name); }
  std::uint64_t SizeOf(const std::string& name) const { return fs::file_size(dir_ / name); }

  TempDir dir_;
  std::map<std::string, Bytes> wav_;
  std::map<std::string, Bytes> ncw_;
};

// ---------------------------------------------------------------- -k

// A damaged NCW file (an AppleDouble "._" file, say) first, in the middle or
// last among three, in each mode: its lines name it and the reason, the
// status line goes on below them, the other two are converted, and the
// report lists it.
struct DamagedCase {
  Mode mode;
  int damaged;  // 0, 1 or 2
};

class KeepGoing : public WholeRun, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(KeepGoing, ReportsTheDamagedFileAndConvertsTheOthers) {
  const DamagedCase& c = GetParam();
  MakeWavAndNcw({"a", "b", "c"});
  const bool directory_mode = c.mode == Mode::kDirectory;
  const std::string dir = directory_mode ? "lib/" : "";
  Names sources;
  std::uint64_t read = 0;
  std::uint64_t written = 0;
  for (const char* name : {"a", "b", "c"}) {
    sources.push_back(dir + name + ".ncw");
    if (static_cast<int>(sources.size()) - 1 == c.damaged) {
      Put(sources.back(), Bytes(200, 'x'));
    } else {
      Put(sources.back(), ncw_[name]);
      read += ncw_[name].size();
      written += wav_[name].size();
    }
  }
  Names args = {"-k", "-whs"};
  if (c.mode == Mode::kFile) args.insert(args.end(), sources.begin(), sources.end());
  if (c.mode == Mode::kDirectory) args.insert(args.end(), {"-n2w", "lib"});
  if (c.mode == Mode::kList) {
    WriteFileText(dir_ / "list.txt", "@zorviklist1\na.ncw\nb.ncw\nc.ncw\n");
    args.insert(args.end(), {"-l", "list.txt"});
  }
  const RunResult r = Run(args);

  std::string expected = kSave;
  for (int k = 0; k < 3; ++k) {
    expected += Show("[" + std::to_string(k + 1) + " from 3]  " + sources[k] + "...");
    if (k == c.damaged) {
      expected += Line() + Line("  ERROR: '" + sources[k] + "' was not converted: Wrong file signature") + kSave;
    }
  }
  expected += kFinish + ReportLine(2, 0, 0, 1, 0, read, written) + Line("  failed: '" + sources[c.damaged] + "'");
  EXPECT_EQ(MaskTime(r.out), expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 1);
  for (int k = 0; k < 3; ++k) {
    const std::string output = ReplaceExtension(sources[k], ".wav");
    EXPECT_EQ(fs::exists(dir_ / output), k != c.damaged) << output;
    if (k != c.damaged) {
      EXPECT_EQ(Content(output), wav_[std::string(1, static_cast<char>('a' + k))]);
    }
  }
  EXPECT_EQ(TemporaryFilesIn(Snapshot(dir_.Path())), Names{});
}

std::vector<DamagedCase> AllDamagedCases() {
  std::vector<DamagedCase> cases;
  for (const Mode mode : {Mode::kFile, Mode::kList, Mode::kDirectory}) {
    for (int damaged = 0; damaged < 3; ++damaged) cases.push_back({mode, damaged});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Modes, KeepGoing, ::testing::ValuesIn(AllDamagedCases()), [](const auto& test_case) {
  const int damaged = test_case.param.damaged;
  return std::string(ModeName(test_case.param.mode)) + "Damaged" +
         (damaged == 0 ? "First" : damaged == 1 ? "Middle" : "Last");
});

// A full disk, which would end the run: the lines name the output and the
// system's reason as well, and the next file is converted.
TEST_F(WholeRun, KeepGoingNamesTheReasonTheSystemGave) {
  WriteSilentWavFile(dir_ / "big.wav", {2, 16, 44100, 4u << 20, 0});
  WriteWavFile(dir_ / "small.wav", {});
  RunOptions options;
  options.file_size_limit = 1 << 20;
  const RunResult r = Run({"-k", "big.wav", "small.wav"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find(Line("  ERROR: 'big.wav' was not converted: Can't write file") + "  ERROR: '"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("': File too large\r\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir_ / "big.ncw"));
  EXPECT_TRUE(fs::exists(dir_ / "small.ncw"));
  EXPECT_EQ(TemporaryFilesIn(Snapshot(dir_.Path())), Names{});
}

// ---------------------------------------------------------------- the report

// A WAV file holding a sampler loop (smpl) and padding (JUNK, fact) before
// its samples, and a cue point (cue ) and a name (LIST) after them. Its
// samples are 8-bit mono and odd in number, so a pad byte stands before the
// chunks after them, as most writers put it.
Bytes WavWithMetadata() {
  const WavFormat format{1, 8, 22050, 1001, 3};
  const Bytes samples = MakeSampleBytes(format);
  Bytes file;
  const auto add = [&file](const char* id, const Bytes& content) {
    file.insert(file.end(), id, id + 4);
    std::uint8_t size[4];
    StoreLE32(size, static_cast<std::uint32_t>(content.size()));
    file.insert(file.end(), size, size + 4);
    file.insert(file.end(), content.begin(), content.end());
  };
  file = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  Bytes fmt(16);
  StoreLE16(&fmt[0], 1);
  StoreLE16(&fmt[2], 1);
  StoreLE32(&fmt[4], 22050);
  StoreLE32(&fmt[8], 22050);
  StoreLE16(&fmt[12], 1);
  StoreLE16(&fmt[14], 8);
  add("fmt ", fmt);
  add("JUNK", Bytes(28));
  add("smpl", Bytes(60, 1));
  add("fact", Bytes(4, 2));
  add("data", samples);
  file.push_back(0);  // the pad byte after data of odd size
  add("cue ", Bytes(28, 3));
  add("LIST", {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M', 4, 0, 0, 0, 'K', 'i', 'c', 'k'});
  StoreLE32(&file[4], static_cast<std::uint32_t>(file.size() - 8));
  return file;
}

// Every kind of outcome in one list run with -s and -k, byte by byte.
TEST_F(WholeRun, ReportCountsEveryOutcomeAndNamesTheFilesNotConverted) {
  MakeWavAndNcw({"good"});
  Put("good.ncw", ncw_["good"]);
  WriteWavFile(dir_ / "kept.wav", {});
  WriteFileText(dir_ / "kept.ncw", "an output of an earlier run");
  Put("meta.wav", WavWithMetadata());
  WriteFileText(dir_ / "bad.wav", "not a WAV file");
  Put("junk.ncw", Bytes(100, 0));
  WriteFileText(dir_ / "list.txt",
                "@zorviklist1\nkept.wav\nmeta.wav\nbad.wav\ngone.wav\njunk.ncw\ngood.ncw\n");
  const RunResult r = Run({"-s", "-k", "-whs", "-l", "list.txt"});

  const std::uint64_t read = SizeOf("meta.wav") + SizeOf("good.ncw");
  const std::uint64_t written = SizeOf("meta.ncw") + SizeOf("good.wav");
  EXPECT_EQ(MaskTime(r.out),
            kSave + Show("[1 from 6]  kept.wav...") + Show("[2 from 6]  meta.wav...") + Line() +
                Line("  WARNING: 'meta.wav': chunks not carried into the NCW: 'smpl', 'cue ', 'LIST'") + kSave +
                Show("[3 from 6]  bad.wav...") + Line() + Line("  ERROR: bad.wav is not a correct WAV file") +
                Line("  WAVPARSER: Wrong format or bad file header (RIFF)") + kSave + Show("[4 from 6]  gone.wav...") +
                Line() + Line("  ERROR: 'gone.wav' doesn't exist.  skipped") + kSave +
                Show("[5 from 6]  junk.ncw...") + Line() +
                Line("  ERROR: 'junk.ncw' was not converted: Wrong file signature") + kSave +
                Show("[6 from 6]  good.ncw...") + kFinish + ReportLine(2, 1, 1, 2, 1, read, written) +
                Line("  rejected: 'bad.wav'") + Line("  failed: 'gone.wav'") + Line("  failed: 'junk.ncw'") +
                Line("  chunks not carried: 'meta.wav': 'smpl', 'cue ', 'LIST'"));
  EXPECT_EQ(r.exit_code, 1);
  const Bytes kept = ReadFileBytes(dir_ / "kept.ncw");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "an output of an earlier run");
  EXPECT_EQ(Content("good.wav"), wav_["good"]);
  // The samples of the WAV with chunks come back whole.
  ASSERT_EQ(Run({"-whs", "meta.ncw", "back.wav"}).exit_code, 0);
  EXPECT_EQ(Content("back.wav"), MakeWavBytes({1, 8, 22050, 1001, 3}));
}

// A tree of which every file converts: the report names the files whose
// chunks were not carried, in the order of the run, and the exit code stays 0.
TEST_F(WholeRun, ReportNamesTheFilesWhoseChunksWereNotCarried) {
  Put("wav/b/loop.wav", WavWithMetadata());
  Put("wav/a.wav", MakeWavBytes({}));
  Put("wav/loop.wav", WavWithMetadata());
  const RunResult r = Run({"-k", "-w2n", "-r", "wav", "ncw"});
  const std::uint64_t read = SizeOf("wav/a.wav") + 2 * SizeOf("wav/loop.wav");
  const std::uint64_t written = SizeOf("ncw/a.ncw") + SizeOf("ncw/loop.ncw") + SizeOf("ncw/b/loop.ncw");
  const std::string warning = "': chunks not carried into the NCW: 'smpl', 'cue ', 'LIST'";
  EXPECT_EQ(MaskTime(r.out),
            kSave + Show("[1 from 3]  wav/a.wav...") + Show("[2 from 3]  wav/loop.wav...") + Line() +
                Line("  WARNING: 'wav/loop.wav" + warning) + kSave + Show("[3 from 3]  wav/b/loop.wav...") + Line() +
                Line("  WARNING: 'wav/b/loop.wav" + warning) + kSave + kFinish +
                ReportLine(3, 0, 0, 0, 2, read, written) +
                Line("  chunks not carried: 'wav/loop.wav': 'smpl', 'cue ', 'LIST'") +
                Line("  chunks not carried: 'wav/b/loop.wav': 'smpl', 'cue ', 'LIST'"));
  EXPECT_EQ(r.exit_code, 0);
}

// Without -s or -k nothing changes: no report, and the chunk line, which is
// a mend, all the same.
TEST_F(WholeRun, ChunksNotCarriedAreNamedWithoutAReportToo) {
  Put("meta.wav", WavWithMetadata());
  const RunResult r = Run({"meta.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  meta.wav...") + Line() +
                       Line("  WARNING: 'meta.wav': chunks not carried into the NCW: 'smpl', 'cue ', 'LIST'") +
                       kSave + kFinish);
  EXPECT_EQ(r.exit_code, 0);
}

struct ExitCase {
  const char* name;
  Names args;
  int exit_code;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitCode : public WholeRun, public ::testing::WithParamInterface<ExitCase> {};

// The directory holds ok.wav, bad.wav (no WAV file) and ok.ncw (ok.wav's NCW).
TEST_P(ExitCode, FollowsTheFilesNotConvertedOnlyWithKeepGoing) {
  WriteWavFile(dir_ / "ok.wav", {});
  WriteFileText(dir_ / "bad.wav", "not a WAV file");
  ASSERT_EQ(Run({"ok.wav"}).exit_code, 0);
  const RunResult r = Run(GetParam().args);
  EXPECT_EQ(r.exit_code, GetParam().exit_code) << r.out << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ExitCode,
    ::testing::Values(ExitCase{"KeepGoingAllConverted", {"-k", "ok.wav"}, 0},
                      ExitCase{"KeepGoingRejectedWav", {"-k", "ok.wav", "bad.wav"}, 1},
                      ExitCase{"RejectedWavWithoutKeepGoing", {"ok.wav", "bad.wav"}, 0},
                      ExitCase{"SkipAllSkipped", {"-s", "ok.wav"}, 0},
                      ExitCase{"SkipRejectedWav", {"-s", "ok.wav", "bad.wav"}, 0},
                      ExitCase{"KeepGoingMissingSource", {"-k", "ok.wav", "missing.wav"}, 1},
                      ExitCase{"KeepGoingDirectoryWithRejectedWav", {"-k", "-w2n", "."}, 1},
                      ExitCase{"SkipDirectoryAllSkipped", {"-s", "-n2w", "."}, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

// In file mode an output name given on the command line is the one -s
// looks for.
TEST_F(WholeRun, SkipTakesTheOutputNameGivenInFileMode) {
  WriteWavFile(dir_ / "a.wav", {});
  WriteFileText(dir_ / "named.ncw", "there");
  const RunResult r = Run({"-s", "a.wav", "named.ncw"});
  EXPECT_EQ(MaskTime(r.out),
            kSave + Show("[1 from 1]  a.wav...") + kFinish + ReportLine(0, 1, 0, 0, 0, 0, 0));
  EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.wav", "named.ncw"}));
}

// ---------------------------------------------------------------- resuming

// A run stopped by a signal while a large file is converted, then resumed
// with -s: exactly one output per source, byte for byte those of a run that
// was never stopped.
struct ResumeCase {
  Mode mode;
  bool wav_to_ncw;
};

class Resume : public WholeRun, public ::testing::WithParamInterface<ResumeCase> {
 protected:
  // a, b (slow to convert for the slowed program) and c, below dir; their
  // relative names.
  Names MakeSources(const TempDir& dir, bool wav_to_ncw, bool directory_mode) {
    const std::string ext = wav_to_ncw ? ".wav" : ".ncw";
    const Names names = {directory_mode ? "src/a" + ext : "a" + ext, directory_mode ? "src/b" + ext : "b" + ext,
                         directory_mode ? "src/sub/c" + ext : "c" + ext};
    fs::create_directories(dir / (directory_mode ? "src/sub" : "."));
    WriteFileBytes(dir / names[0], wav_to_ncw ? wav_["a"] : ncw_["a"]);
    WriteFileBytes(dir / names[2], wav_to_ncw ? wav_["c"] : ncw_["c"]);
    WriteSlowSource(dir / names[1], wav_to_ncw);
    return names;
  }

  Names Arguments(Mode mode, bool wav_to_ncw, const Names& sources, const TempDir& dir) {
    Names args = {"-whs"};
    if (mode == Mode::kDirectory) {
      args.insert(args.end(), {wav_to_ncw ? "-w2n" : "-n2w", "-r", "src", "out"});
    } else if (mode == Mode::kList) {
      WriteFileText(dir / "list.txt", "@zorviklist1\n" + sources[0] + "\n" + sources[1] + "\n" + sources[2] + "\n");
      args.insert(args.end(), {"-l", "list.txt"});
    } else {
      args.insert(args.end(), sources.begin(), sources.end());
    }
    return args;
  }
};

TEST_P(Resume, GivesExactlyTheOutputsOfARunNeverStopped) {
  const ResumeCase& c = GetParam();
  const bool directory_mode = c.mode == Mode::kDirectory;
  MakeWavAndNcw({"a", "c"});
  TempDir whole;
  const Names sources = MakeSources(whole, c.wav_to_ncw, directory_mode);
  MakeSources(dir_, c.wav_to_ncw, directory_mode);
  const Names args = Arguments(c.mode, c.wav_to_ncw, sources, whole);
  Arguments(c.mode, c.wav_to_ncw, sources, dir_);
  const Tree before = Snapshot(dir_.Path());
  RunOptions uninterrupted;
  uninterrupted.cwd = whole.Path();
  ASSERT_EQ(RunInTerminal(args, uninterrupted).exit_code, 0);

  RunOptions stop;
  stop.program = ZORVIK_SLOWED_BINARY;  // b, of many chunks, lasts for seconds
  stop.signal = SIGINT;
  stop.signal_after = (directory_mode ? "" : "[2 from 3]  ") + sources[1] + "...";
  EXPECT_EQ(Run(args, stop).signal, SIGINT);
  Names resume_args = args;
  resume_args.insert(resume_args.begin(), "-s");
  const RunResult resumed = Run(resume_args);
  EXPECT_EQ(resumed.exit_code, 0);
  EXPECT_NE(resumed.out.find(", rejected 0, failed 0;"), std::string::npos) << resumed.out;

  const std::string target_ext = c.wav_to_ncw ? ".ncw" : ".wav";
  Names outputs;
  for (const std::string& source : sources) {
    const std::string output = ReplaceExtension(source, target_ext);
    outputs.push_back(directory_mode ? "out" + output.substr(3) : output);
  }
  Names added = AddedEntries(before, Snapshot(dir_.Path()));
  if (directory_mode) std::erase_if(added, [&](const std::string& name) { return !name.ends_with(target_ext); });
  std::sort(outputs.begin(), outputs.end());
  EXPECT_EQ(added, outputs);
  for (const std::string& output : outputs) {
    EXPECT_TRUE(ReadFileBytes(dir_ / output) == ReadFileBytes(whole / output)) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, Resume,
                         ::testing::Values(ResumeCase{Mode::kFile, true}, ResumeCase{Mode::kList, false},
                                           ResumeCase{Mode::kDirectory, true}, ResumeCase{Mode::kDirectory, false}),
                         [](const auto& test_case) {
                           return std::string(ModeName(test_case.param.mode)) +
                                  (test_case.param.wav_to_ncw ? "WavToNcw" : "NcwToWav");
                         });

// ---------------------------------------------------------------- times

struct timespec ModificationTime(const std::string& name) {
  struct stat info {};
  EXPECT_EQ(::stat(name.c_str(), &info), 0) << name;
  return info.st_mtim;
}

void SetModificationTime(const std::string& name, std::int64_t seconds, long nanoseconds) {
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, name.c_str(), times, 0), 0);
}

void ExpectSameTime(const std::string& output, const std::string& source) {
  const struct timespec a = ModificationTime(output);
  const struct timespec b = ModificationTime(source);
  EXPECT_TRUE(a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec) << output;
}

// Every mode, both directions, and -rw, which replaces an output.
TEST_F(WholeRun, OutputsTakeTheSourcesModificationTime) {
  MakeWavAndNcw({"a", "b"});
  Put("src/a.wav", wav_["a"]);
  Put("src/b.ncw", ncw_["b"]);
  SetModificationTime(dir_ / "src/a.wav", 981173106, 789000000);
  SetModificationTime(dir_ / "src/b.ncw", 1234567890, 123456789);
  WriteFileText(dir_ / "list.txt", "@zorviklist1\nsrc/a.wav\nsrc/b.ncw\n");
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite);
    const std::string rw = rewrite ? "-rw" : "-whs";
    ASSERT_EQ(Run({rw, "src/a.wav", "file/a.ncw"}).exit_code, 0);
    ASSERT_EQ(Run({rw, "src/b.ncw", "file/b.wav"}).exit_code, 0);
    ExpectSameTime(dir_ / "file/a.ncw", dir_ / "src/a.wav");
    ExpectSameTime(dir_ / "file/b.wav", dir_ / "src/b.ncw");
    ASSERT_EQ(Run({rw, "-w2n", "src", "dir"}).exit_code, 0);
    ASSERT_EQ(Run({rw, "-n2w", "src", "dir"}).exit_code, 0);
    ExpectSameTime(dir_ / "dir/a.ncw", dir_ / "src/a.wav");
    ExpectSameTime(dir_ / "dir/b.wav", dir_ / "src/b.ncw");
    ASSERT_EQ(Run({rw, "-l", "list.txt"}).exit_code, 0);
    ExpectSameTime(dir_ / "src/a.ncw", dir_ / "src/a.wav");
    ExpectSameTime(dir_ / "src/b.wav", dir_ / "src/b.ncw");
    // The sources change their times: -rw gives the new ones.
    SetModificationTime(dir_ / "src/a.wav", 1500000000, 1);
    SetModificationTime(dir_ / "src/b.ncw", 1600000000, 2);
  }
}

// ---------------------------------------------------------------- names

// A newline and an escape in a name are shown escaped, on the status line
// and in messages, and the file is converted all the same.
TEST_F(WholeRun, ControlCharactersInNamesAreShownEscaped) {
  WriteWavFile(dir_ / "a\nb.wav", {});
  WriteFileText(dir_ / "c\x1b[2Jd.wav", "not a WAV file");
  const RunResult r = Run({"a\nb.wav", "c\x1b[2Jd.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 2]  a\\x0Ab.wav...") + Show("[2 from 2]  c\\x1B[2Jd.wav...") + Line() +
                       Line("  ERROR: c\\x1B[2Jd.wav is not a correct WAV file") +
                       Line("  WAVPARSER: Wrong format or bad file header (RIFF)") + kSave + kFinish);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "a\nb.ncw"));

  const RunResult dir = Run({"-k", "-rw", "-w2n", "."});
  EXPECT_NE(dir.out.find(Show("[1 from 2]  ./a\\x0Ab.wav...")), std::string::npos) << dir.out;
  EXPECT_NE(dir.out.find(Line("  rejected: './c\\x1B[2Jd.wav'")), std::string::npos) << dir.out;
}

// Bytes that are no UTF-8 (0xFF, a lone lead byte 0xC3) are shown escaped
// the same way, while UTF-8 letters pass; the files are what they are.
TEST_F(WholeRun, BytesThatAreNoUtf8InNamesAreShownEscaped) {
  WriteWavFile(dir_ / "caf\xC3\xA9 \xFF.wav", {});
  const RunResult r = Run({"caf\xC3\xA9 \xFF.wav", "\xC3" "x.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 2]  caf\xC3\xA9 \\xFF.wav...") + Show("[2 from 2]  \\xC3x.wav...") +
                       Line() + Line("  ERROR: '\\xC3x.wav' doesn't exist.  skipped") + kSave + kFinish);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "caf\xC3\xA9 \xFF.ncw"));
}

}  // namespace
}  // namespace zorvik::test
