// Signals that ask a run to stop (SIGINT, SIGTERM, SIGHUP) in every mode and
// direction, with and without -rw, with existing outputs in the way: the run
// ends as the signal ends a process, its terminal output ends at the start of
// a fresh line, outputs that had their final names stay, no temporary file and
// no directory made only for unfinished work is left, and every existing file
// is as it was.

#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/FileTree.h"
#include "support/ProgramRunner.h"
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

const char* SignalName(int signal_number) {
  return signal_number == SIGINT ? "Int" : signal_number == SIGTERM ? "Term" : "Hup";
}

// The sources of one direction and the output each must give, by relative
// names, made in a directory of their own.
struct Sources {
  std::string source_ext;
  std::string target_ext;
  std::map<std::string, Bytes> files;    // source name: its bytes
  std::map<std::string, Bytes> outputs;  // source name: its complete output
};

// Small WAV files and, converted by the program itself, their NCW files.
// NCW to WAV gives the WAV files back (standard header).
Sources MakeSources(const Names& names, bool wav_to_ncw) {
  TempDir scratch;
  Names wavs;
  for (std::size_t i = 0; i < names.size(); ++i) {
    wavs.push_back(names[i] + ".wav");
    fs::create_directories(fs::path(scratch / wavs.back()).parent_path());
    WriteWavFile(scratch / wavs.back(), {static_cast<std::uint16_t>(1 + i % 2), 16, 44100,
                                          static_cast<std::uint32_t>(300 + 97 * i), static_cast<std::uint32_t>(i)});
  }
  RunOptions options;
  options.cwd = scratch.Path();
  EXPECT_EQ(RunInTerminal(wavs, options).exit_code, 0);
  Sources sources{wav_to_ncw ? ".wav" : ".ncw", wav_to_ncw ? ".ncw" : ".wav", {}, {}};
  for (const std::string& name : names) {
    const Bytes wav = ReadFileBytes(scratch / (name + ".wav"));
    const Bytes ncw = ReadFileBytes(scratch / (name + ".ncw"));
    sources.files[name + sources.source_ext] = wav_to_ncw ? wav : ncw;
    sources.outputs[name + sources.source_ext] = wav_to_ncw ? ncw : wav;
  }
  return sources;
}

// The arguments that convert the given sources, below dir, in a mode.
Names Arguments(Mode mode, bool wav_to_ncw, bool rewrite, const Names& sources, const TempDir& dir) {
  Names args;
  if (rewrite) args.push_back("-rw");
  if (mode == Mode::kDirectory) {
    args.insert(args.end(), {wav_to_ncw ? "-w2n" : "-n2w", "-r", "src", "out"});
  } else if (mode == Mode::kList) {
    std::string list = "@zorviklist1\n";
    for (const std::string& source : sources) list += source + "\n";
    WriteFileText(dir / "list.txt", list);
    args.insert(args.end(), {"-l", "list.txt"});
  } else {
    args.insert(args.end(), sources.begin(), sources.end());
  }
  return args;
}

// Where the output of a source lies: beside it, or mirrored from src to out
// in directory mode.
std::string OutputOf(Mode mode, const std::string& source, const std::string& target_ext) {
  const std::string output = ReplaceExtension(source, target_ext);
  return mode == Mode::kDirectory ? "out" + output.substr(3) : output;
}

std::string StatusText(Mode mode, const std::string& source, std::size_t k, std::size_t count) {
  if (mode == Mode::kDirectory) return source + "...";
  return "[" + std::to_string(k) + " from " + std::to_string(count) + "]  " + source + "...";
}

class Interruption : public ::testing::Test {
 protected:
  void Put(const std::string& name, const Bytes& bytes) {
    fs::create_directories(fs::path(dir_ / name).parent_path());
    WriteFileBytes(dir_ / name, bytes);
  }

  RunResult Run(const Names& args, RunOptions options) {
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }

  TempDir dir_;
};

// ---------------------------------------------------------------- one slow file

// Three files, the middle one slow to convert (for the slowed program); the
// signal comes while it is being written, once the first output has its name
// (and, in directory mode, while the third, in a directory of its own, has
// been prepared ahead).
struct SlowCase {
  Mode mode;
  bool wav_to_ncw;
  bool rewrite;
  int signal;
};

std::string SlowCaseName(const ::testing::TestParamInfo<SlowCase>& info) {
  const SlowCase& c = info.param;
  return std::string(ModeName(c.mode)) + (c.wav_to_ncw ? "WavToNcw" : "NcwToWav") + (c.rewrite ? "Rewrite" : "") +
         SignalName(c.signal);
}

class SignalDuringASlowFile : public Interruption, public ::testing::WithParamInterface<SlowCase> {};

TEST_P(SignalDuringASlowFile, KeepsTheFinishedOutputAndLeavesNothingElse) {
  const SlowCase& c = GetParam();
  const bool directory_mode = c.mode == Mode::kDirectory;
  const Sources small = MakeSources({"a", "c"}, c.wav_to_ncw);
  const std::string ext = small.source_ext;
  const Names sources = {directory_mode ? "src/a" + ext : "a" + ext, directory_mode ? "src/b" + ext : "b" + ext,
                         directory_mode ? "src/sub/c" + ext : "c" + ext};
  Put(sources[0], small.files.at("a" + ext));
  Put(sources[2], small.files.at("c" + ext));
  WriteSlowSource(dir_ / sources[1], c.wav_to_ncw);
  // Earlier outputs stand in the way of the first two.
  const std::string first_output = OutputOf(c.mode, sources[0], small.target_ext);
  Put(first_output, Bytes{'o', 'l', 'd'});
  Put(OutputOf(c.mode, sources[1], small.target_ext), Bytes{'o', 'l', 'd'});
  const Names args = Arguments(c.mode, c.wav_to_ncw, c.rewrite, sources, dir_);
  Tree expected = Snapshot(dir_.Path());
  const std::string renamed = c.rewrite ? first_output : ReplaceExtension(first_output, "_1" + small.target_ext);
  expected[renamed] = small.outputs.at("a" + ext);

  RunOptions options;
  options.program = ZORVIK_SLOWED_BINARY;
  options.signal = c.signal;
  options.signal_after = StatusText(c.mode, sources[1], 2, 3);
  options.signal_delay_ms = 100;
  const RunResult r = Run(args, options);

  EXPECT_EQ(r.signal, c.signal);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kSave + Show(StatusText(c.mode, sources[0], 1, 3)) + Show(options.signal_after) + "\r\n");
  EXPECT_EQ(AddedEntries(expected, Snapshot(dir_.Path())), Names{});
}

// The three signals take turns: the program treats them alike.
std::vector<SlowCase> AllSlowCases() {
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  std::vector<SlowCase> cases;
  for (const Mode mode : {Mode::kFile, Mode::kList, Mode::kDirectory}) {
    for (const bool wav_to_ncw : {true, false}) {
      for (const bool rewrite : {false, true}) cases.push_back({mode, wav_to_ncw, rewrite, signals[cases.size() % 3]});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalDuringASlowFile, ::testing::ValuesIn(AllSlowCases()), SlowCaseName);

// ---------------------------------------------------------------- any moment

// Many small files, some with earlier outputs in the way, and the signal at
// moments spread over the run (as the status line shows one file or another):
// whenever it comes, every output there is complete, nothing existing changed
// but what -rw replaced with a complete output, and nothing unfinished is
// left.
struct MomentCase {
  Mode mode;
  bool wav_to_ncw;
  bool rewrite;
};

std::string MomentCaseName(const ::testing::TestParamInfo<MomentCase>& info) {
  const MomentCase& c = info.param;
  return std::string(ModeName(c.mode)) + (c.wav_to_ncw ? "WavToNcw" : "NcwToWav") + (c.rewrite ? "Rewrite" : "");
}

class SignalAtAnyMoment : public Interruption, public ::testing::WithParamInterface<MomentCase> {
 protected:
  // Whatever the run finished: each entry is as it was, or a complete output
  // where one may be; each new directory holds an output.
  void ExpectOnlyFinishedOutputs(const Tree& before, const std::map<std::string, Bytes>& outputs) {
    const Tree after = Snapshot(dir_.Path());
    EXPECT_EQ(TemporaryFilesIn(after), Names{});
    for (const auto& [name, content] : before) {
      const auto it = after.find(name);
      ASSERT_NE(it, after.end()) << name << " was removed";
      const auto output = outputs.find(name);
      EXPECT_TRUE(it->second == content || (output != outputs.end() && it->second == output->second))
          << name << " was changed";
    }
    for (const auto& [name, content] : after) {
      if (before.count(name)) continue;
      if (fs::is_directory(dir_ / name)) {
        EXPECT_FALSE(fs::is_empty(dir_ / name)) << name << " was made for nothing";
        continue;
      }
      const auto output = outputs.find(name);
      EXPECT_TRUE(output != outputs.end() && output->second == content) << name << " is no complete output";
    }
  }
};

TEST_P(SignalAtAnyMoment, LeavesOnlyFinishedOutputs) {
  const MomentCase& c = GetParam();
  Names stems;
  for (int i = 0; i < 24; ++i) stems.push_back((i < 8 ? "" : i < 16 ? "d1/" : "d1/d2/") + std::to_string(100 + i));
  const Sources made = MakeSources(stems, c.wav_to_ncw);
  std::map<std::string, Bytes> outputs;  // every name an output may take: its complete bytes
  Names sources;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    const std::string source = "src/" + stems[i] + made.source_ext;
    const std::string output = OutputOf(c.mode, source, made.target_ext);
    const Bytes& complete = made.outputs.at(stems[i] + made.source_ext);
    sources.push_back(source);
    outputs[output] = complete;
    outputs[ReplaceExtension(output, "_1" + made.target_ext)] = complete;
  }
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  for (std::size_t moment = 0; moment < stems.size(); moment += 4) {
    const int signal_number = signals[moment % 3];
    const std::string status = StatusText(c.mode, sources[moment], moment + 1, sources.size());
    SCOPED_TRACE(std::string(SignalName(signal_number)) + " at " + status);
    fs::remove_all(dir_ / "src");
    fs::remove_all(dir_ / "out");
    for (std::size_t i = 0; i < stems.size(); ++i) {
      Put(sources[i], made.files.at(stems[i] + made.source_ext));
      if (i % 3 == 0) Put(OutputOf(c.mode, sources[i], made.target_ext), Bytes{'o', 'l', 'd'});
    }
    const Names args = Arguments(c.mode, c.wav_to_ncw, c.rewrite, sources, dir_);
    const Tree before = Snapshot(dir_.Path());
    RunOptions options;
    options.signal = signal_number;
    options.signal_after = status;
    const RunResult r = Run(args, options);
    // A run that ended before the signal came ended normally.
    EXPECT_TRUE(r.signal == signal_number || r.exit_code == 0) << r.exit_code;
    EXPECT_NE(r.out.find(status), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.signal == 0 || r.out.ends_with("\r\n")) << r.out;
    ExpectOnlyFinishedOutputs(before, outputs);
  }
}

std::vector<MomentCase> AllMomentCases() {
  std::vector<MomentCase> cases;
  for (const Mode mode : {Mode::kFile, Mode::kList, Mode::kDirectory}) {
    for (const bool wav_to_ncw : {true, false}) {
      for (const bool rewrite : {false, true}) cases.push_back({mode, wav_to_ncw, rewrite});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, SignalAtAnyMoment, ::testing::ValuesIn(AllMomentCases()), MomentCaseName);

}  // namespace
}  // namespace zorvik::test
