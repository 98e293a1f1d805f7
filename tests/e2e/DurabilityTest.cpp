// What the built program asks of the system when it publishes an output, as
// strace sees it: the data written and synced, then the name given (a link
// for a file without a name, a rename for a temporary file, one rename over
// the old file with -rw), then the directory synced; with files that have no
// name (Linux) and with temporary files (forced by hiding /proc). And a kill
// while an output is written leaves nothing behind.

#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "support/FileTree.h"
#include "support/ProgramRunner.h"
#include "support/Sanitizers.h"
#include "support/Screen.h"
#include "support/SlowSources.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// ---------------------------------------------------------------- the story of each output

// One system call as strace shows it, put together where strace split it
// between threads ("<unfinished ...>", "<... resumed>").
struct Call {
  std::string name;
  std::string args;
  std::string result;
};

// A close frees its descriptor before it returns, and another thread may
// open a file under that number meanwhile: a close strace split is taken
// where it began, so that it never ends the story of the file opened after.
std::vector<Call> ReadCalls(const std::string& log) {
  static const std::regex whole(R"(^\d+ +(\w+)\((.*)\) += (-?\w+).*$)");
  static const std::regex unfinished(R"(^(\d+) +(\w+)\((.*) <unfinished \.\.\.>$)");
  static const std::regex resumed(R"(^(\d+) +<\.\.\. \w+ resumed>(.*)\) += (-?\w+).*$)");
  std::vector<Call> calls;
  std::map<std::string, Call> open;  // by thread
  std::ifstream in(log);
  std::smatch m;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_match(line, m, unfinished)) {
      open[m[1]] = {m[2], m[3], ""};
      if (m[2] == "close") calls.push_back(open[m[1]]);
    } else if (std::regex_match(line, m, resumed)) {
      Call call = open[m[1]];
      if (call.name == "close") continue;
      call.args += m[2];
      call.result = m[3];
      calls.push_back(call);
    } else if (std::regex_match(line, m, whole)) {
      calls.push_back({m[1], m[2], m[3]});
    }
  }
  return calls;
}

// The quoted strings among a call's arguments: the paths.
Names Paths(const Call& call) {
  static const std::regex quoted(R"re("([^"]*)")re");
  Names paths;
  for (auto it = std::sregex_iterator(call.args.begin(), call.args.end(), quoted); it != std::sregex_iterator(); ++it) {
    paths.push_back((*it)[1]);
  }
  return paths;
}

std::string FirstArgument(const Call& call) { return call.args.substr(0, call.args.find(',')); }

// A directory's name without a trailing "/", to compare names.
std::string Normal(const std::string& dir) {
  std::string normal = fs::path(dir).lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

// The directory of a name, as Normal gives it.
std::string DirectoryOf(const std::string& name) {
  const fs::path dir = fs::path(name).parent_path();
  return Normal(dir.empty() ? "." : dir.string());
}

// Each output file the run made, by what happened to it, in order:
// "create nameless" or "create temporary", "write" (any number of writes in
// a row), "write out" (its data written out without a flush), "sync data"
// (its own sync, or the first commit after it was written out: of a journal,
// a nameless file made, synced and dropped without a write; or a sync of the
// whole file system), "link temporary", "link NAME", "rename to NAME", "sync
// directory" (the directory of its name, or a commit, after the name was
// given).
// Names the run removed are listed under "unlinked", directories it made
// under "made", and those whose entry was synced after they were made (their
// parent synced, or a journal commit) under
// "entry synced".
struct Stories {
  std::vector<Names> outputs;
  Names unlinked;
  Names made;
  Names entry_synced;
  std::size_t commits = 0;  // of a journal or the whole file system
};

Stories ReadStories(const std::vector<Call>& calls) {
  Stories stories;
  std::map<std::string, std::size_t> by_fd;          // open output files
  std::map<std::string, std::size_t> by_temporary;   // temporary names
  std::map<std::string, std::string> directory_fds;  // open directories
  std::map<std::size_t, std::string> final_names;    // named outputs not yet synced
  // A commit in the middle of an output's writes made only a part of its
  // data durable: the writes after it are of the same, unsynced data.
  const auto add = [&](std::size_t output, const std::string& step) {
    Names& story = stories.outputs[output];
    if (step == "write" && story.size() >= 2 && story.back() == "sync data" && story[story.size() - 2] == "write") {
      story.pop_back();
    }
    if (story.empty() || story.back() != "write" || step != "write") story.push_back(step);
  };
  std::vector<bool> commits;                          // by output: a journal commit, not an output
  std::vector<std::size_t> written_out;               // outputs waiting for a commit
  // Every change made before a commit is durable: with a journal the data
  // written out before it, with a sync of the whole file system all data.
  const auto commit = [&](bool whole) {
    ++stories.commits;
    for (const std::size_t output : written_out) add(output, "sync data");
    written_out.clear();
    for (std::size_t output = 0; whole && output < stories.outputs.size(); ++output) {
      if (stories.outputs[output].back() == "write") add(output, "sync data");
    }
    for (const auto& [output, name] : final_names) add(output, "sync directory");
    final_names.clear();
    stories.entry_synced.insert(stories.entry_synced.end(), stories.made.begin(), stories.made.end());
  };
  const auto is_temporary = [](const std::string& path) { return IsTemporaryName(fs::path(path).filename()); };
  for (const Call& call : calls) {
    const Names paths = Paths(call);
    const std::string fd = FirstArgument(call);
    if (call.name == "openat" && call.result != "-1") {
      const bool nameless = call.args.find("O_TMPFILE") != std::string::npos;
      if (nameless || (paths.size() > 0 && is_temporary(paths[0]) && call.args.find("O_EXCL") != std::string::npos)) {
        by_fd[call.result] = stories.outputs.size();
        stories.outputs.push_back({nameless ? "create nameless" : "create temporary"});
        commits.push_back(false);
        if (!nameless) by_temporary[paths[0]] = by_fd[call.result];
      } else if (call.args.find("O_DIRECTORY") != std::string::npos) {
        directory_fds[call.result] = Normal(paths[0]);
      }
    } else if (call.name == "close") {
      by_fd.erase(fd);
      directory_fds.erase(fd);
    } else if ((call.name == "write" || call.name == "pwrite64") && by_fd.count(fd)) {
      add(by_fd[fd], "write");
    } else if (call.name == "sync_file_range" && by_fd.count(fd)) {
      add(by_fd[fd], "write out");
      written_out.push_back(by_fd[fd]);
    } else if ((call.name == "fdatasync" || call.name == "fsync") && by_fd.count(fd) &&
               stories.outputs[by_fd[fd]] == Names{"create nameless"}) {
      commits[by_fd[fd]] = true;
      commit(false);
    } else if (call.name == "syncfs" && call.result == "0") {
      commit(true);
    } else if ((call.name == "fdatasync" || call.name == "fsync") && by_fd.count(fd)) {
      add(by_fd[fd], "sync data");
    } else if (call.name == "fsync" && directory_fds.count(fd)) {
      for (auto it = final_names.begin(); it != final_names.end();) {
        if (DirectoryOf(it->second) != directory_fds[fd]) {
          ++it;
          continue;
        }
        add(it->first, "sync directory");
        it = final_names.erase(it);
      }
      for (const std::string& made : stories.made) {
        if (DirectoryOf(made) == directory_fds[fd]) stories.entry_synced.push_back(made);
      }
    } else if (call.name == "linkat" && paths.size() == 2 && paths[0].starts_with("/proc/self/fd/") &&
               by_fd.count(paths[0].substr(14))) {
      const std::size_t output = by_fd[paths[0].substr(14)];
      if (is_temporary(paths[1])) {
        by_temporary[paths[1]] = output;
        add(output, "link temporary");
      } else {
        add(output, "link " + paths[1]);
        final_names[output] = paths[1];
      }
    } else if (call.name.starts_with("rename") && paths.size() == 2 && by_temporary.count(paths[0])) {
      const std::size_t output = by_temporary[paths[0]];
      add(output, "rename to " + paths[1]);
      final_names[output] = paths[1];
    } else if (call.name.starts_with("unlink") && !paths.empty() && call.result == "0") {
      stories.unlinked.push_back(paths[0]);
    } else if (call.name.starts_with("mkdir") && !paths.empty() && call.result == "0") {
      stories.made.push_back(paths[0]);
    }
  }
  for (std::size_t output = commits.size(); output-- > 0;) {
    if (commits[output]) stories.outputs.erase(stories.outputs.begin() + static_cast<std::ptrdiff_t>(output));
  }
  return stories;
}

// The launcher that runs the program under strace, logging what ReadStories
// reads. LeakSanitizer cannot work in a traced process: its check is left
// out.
Names Strace(const std::string& log) {
  const char* asan_options = std::getenv("ASAN_OPTIONS");
  return {"env", "ASAN_OPTIONS=" + std::string(asan_options ? asan_options : "") + ":detect_leaks=0", "strace", "-f",
          "-qq", "-s", "0", "-e", "signal=none", "-o", log, "-e",
          "trace=openat,close,write,pwrite64,sync_file_range,fdatasync,fsync,syncfs,linkat,rename,renameat,renameat2,"
          "unlink,"
          "unlinkat,"
          "mkdir,mkdirat"};
}

// Runs the program in a mount namespace of its own with /proc hidden, where
// it cannot name a file that has none, so that it writes temporary files.
// Empty when this machine does not allow it, or the sanitizers need /proc.
Names WithoutProc() {
#if defined(ZORVIK_TEST_UNDER_ASAN)
  return {};
#else
  const std::string script = "mount -t tmpfs none /proc && exec \"$@\"";
  if (!Succeeds("unshare --mount -- sh -c '" + script + "' sh test ! -e /proc/self")) return {};
  return {"unshare", "--mount", "--", "sh", "-c", script, "sh"};
#endif
}

// True when the ext2/3/4 file system of dir has a journal: its driver
// names the journal's thread, or "<none>".
bool HasJournal(const std::string& dir) {
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0) return true;
  const fs::path device =
      "/sys/dev/block/" + std::to_string(major(info.st_dev)) + ":" + std::to_string(minor(info.st_dev));
  std::error_code error;
  const fs::path name = fs::read_symlink(device, error).filename();
  std::ifstream task("/sys/fs/ext4/" + name.string() + "/journal_task");
  std::string thread;
  return !error && task && std::getline(task, thread) ? thread != "<none>" : true;
}

// What makes an output's data durable before it is named, by the file
// system of dir: nothing in memory; on XFS and ext4 with its journal, for a
// file without a name, its data written out and then one journal commit for
// all written out so far; on ext4 without a journal one sync of the whole
// file system, which writes out all data itself; elsewhere a sync of its
// own.
Names DataSteps(const std::string& dir, bool nameless) {
  struct statfs about {};
  if (::statfs(dir.c_str(), &about) != 0) return {"sync data"};
  const auto type = static_cast<unsigned long>(about.f_type);
  if (type == 0x01021994 || type == 0x858458f6) return {};
  if (nameless && type == 0xEF53 && !HasJournal(dir)) return {"sync data"};
  if (nameless && (type == 0x58465342 || type == 0xEF53)) return {"write out", "sync data"};
  return {"sync data"};
}

Names Concatenated(Names first, const Names& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

class Durability : public ::testing::Test {
 protected:
  RunResult Run(const Names& args, RunOptions options = {}) {
    options.cwd = dir_.Path();
    return RunInTerminal(args, options);
  }

  TempDir dir_;
};

// The program under strace.
class Publishing : public Durability {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Succeeds("command -v strace")) << "strace is missing (scripts/install-deps installs it)";
    if (!Succeeds("strace -qq -o /dev/null true")) GTEST_SKIP() << "strace may not trace here";
  }

  // Runs the program under strace (inside `inner`, a launcher of its own)
  // and reads the stories of its outputs.
  Stories RunTraced(const Names& args, const Names& inner) {
    RunOptions options;
    options.launcher = Strace(trace_ / "log");
    options.launcher.insert(options.launcher.end(), inner.begin(), inner.end());
    const RunResult r = Run(args, options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return ReadStories(ReadCalls(trace_ / "log"));
  }

  TempDir trace_;
};

// ---------------------------------------------------------------- single outputs

struct PublishCase {
  const char* what;
  bool rewrite;
  bool hide_proc;  // temporary files instead of files without a name
  Names naming;    // what follows the data's steps
};

TEST_F(Publishing, AnOutputIsWrittenAndSyncedThenNamedThenItsDirectorySynced) {
  const PublishCase cases[] = {
      {"new name", false, false, {"link a.ncw", "sync directory"}},
      {"-rw", true, false, {"link temporary", "rename to a.ncw", "sync directory"}},
      {"temporary file, new name", false, true, {"rename to a.ncw", "sync directory"}},
      {"temporary file, -rw", true, true, {"rename to a.ncw", "sync directory"}},
  };
  const bool nameless = OutputsAreNamelessIn(dir_.Path());
  const Names without_proc = WithoutProc();
  WriteWavFile(dir_ / "a.wav", {2, 16, 44100, 300000, 1});
  for (const PublishCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.hide_proc ? without_proc.empty() : !nameless) continue;
    fs::remove(dir_ / "a.ncw");
    if (c.rewrite) WriteFileText(dir_ / "a.ncw", "old");
    const Names args = c.rewrite ? Names{"-rw", "a.wav"} : Names{"a.wav"};
    const Stories stories = RunTraced(args, c.hide_proc ? without_proc : Names{});
    ASSERT_EQ(stories.outputs.size(), 1u);
    const Names made = {c.hide_proc ? "create temporary" : "create nameless", "write"};
    EXPECT_EQ(stories.outputs[0], Concatenated(Concatenated(made, DataSteps(dir_.Path(), !c.hide_proc)), c.naming));
    // -rw replaces the old file in one step: it is never removed first.
    for (const std::string& name : stories.unlinked) EXPECT_NE(fs::path(name).filename(), "a.ncw");
    EXPECT_EQ(ListDirectory(dir_.Path()), (Names{"a.ncw", "a.wav"}));
    EXPECT_NE(ReadFileBytes(dir_ / "a.ncw"), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
  }
}

// Directory mode names outputs in several directories it makes: each output
// is made durable before it is named (on ext4 and XFS by a commit that may
// serve several outputs) and its directory is synced after, and every
// directory made has its entry synced in its parent.
TEST_F(Publishing, EveryOutputOfATreeAndEveryDirectoryMadeForItIsSynced) {
  if (!OutputsAreNamelessIn(dir_.Path())) GTEST_SKIP() << "outputs get a temporary name on this file system";
  const Names sources = {"src/a.wav", "src/b.wav", "src/sub/c.wav", "src/sub/deeper/d.wav", "src/z.wav"};
  for (std::size_t i = 0; i < sources.size(); ++i) {
    fs::create_directories(fs::path(dir_ / sources[i]).parent_path());
    WriteWavFile(dir_ / sources[i], {1, 16, 44100, static_cast<std::uint32_t>(1000 + 500 * i), 2});
  }
  const Stories stories = RunTraced({"-w2n", "-r", "src", "out/new"}, {});
  ASSERT_EQ(stories.outputs.size(), sources.size());
  const Names steps = Concatenated({"create nameless", "write"}, DataSteps(dir_.Path(), true));
  Names named;
  for (const Names& story : stories.outputs) {
    ASSERT_EQ(story.size(), steps.size() + 2) << ::testing::PrintToString(story);
    EXPECT_EQ(Names(story.begin(), story.begin() + static_cast<std::ptrdiff_t>(steps.size())), steps);
    const std::string& link = story[steps.size()];
    EXPECT_TRUE(link.starts_with("link out/new/")) << link;
    EXPECT_EQ(story.back(), "sync directory");
    named.push_back(link.substr(5));
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, (Names{"out/new/a.ncw", "out/new/b.ncw", "out/new/sub/c.ncw", "out/new/sub/deeper/d.ncw",
                          "out/new/z.ncw"}));
  Names made = stories.made;
  std::sort(made.begin(), made.end());
  EXPECT_EQ(made, (Names{"out", "out/new", "out/new/sub", "out/new/sub/deeper"}));
  Names synced = stories.entry_synced;
  std::sort(synced.begin(), synced.end());
  synced.erase(std::unique(synced.begin(), synced.end()), synced.end());
  EXPECT_EQ(synced, made);
}

// On ext4 one commit serves a batch of outputs, their data written out
// before it and their names made durable by the next: with its journal, a
// commit of the journal; without one, a sync of the whole file system. A
// tree of short files converted onto such a file system, made on a loop
// device and mounted in a mount namespace of the program's own.
TEST_F(Publishing, OnExt4OneCommitServesABatchOfOutputs) {
  if (!Succeeds("command -v mkfs.ext4")) GTEST_SKIP() << "mkfs.ext4 is missing";
  constexpr std::size_t kFiles = 24;
  for (std::size_t i = 0; i < kFiles; ++i) {
    const std::string folder = i % 2 ? "src/" : "src/sub/";
    fs::create_directories(dir_ / folder);
    WriteWavFile(dir_ / (folder + "s" + std::to_string(i) + ".wav"),
                 {1, 16, 44100, static_cast<std::uint32_t>(500 + 10 * i), 3});
  }
  fs::create_directory(dir_ / "j");
  const std::string script = "mount -o loop ext4.img j && exec \"$@\"";
  const Names inner = {"unshare", "--mount", "--", "sh", "-c", script, "sh"};
  for (const char* features : {"has_journal", "^has_journal"}) {
    SCOPED_TRACE(features);
    fs::remove(dir_ / "ext4.img");
    if (!Succeeds("cd '" + dir_.Path() + "' && truncate -s 64M ext4.img && mkfs.ext4 -q -F -O " + features +
                  " ext4.img")) {
      GTEST_SKIP() << "cannot make an ext4 image here";
    }
    if (!Succeeds("cd '" + dir_.Path() + "' && unshare --mount -- sh -c '" + script + "' sh test -d j/lost+found")) {
      GTEST_SKIP() << "no loop mount in a mount namespace here";
    }
    const Stories stories = RunTraced({"-w2n", "-r", "src", "j/out"}, inner);
    ASSERT_EQ(stories.outputs.size(), kFiles);
    const Names steps = features == std::string("has_journal")
                            ? Names{"create nameless", "write", "write out", "sync data"}
                            : Names{"create nameless", "write", "sync data"};
    for (const Names& story : stories.outputs) {
      ASSERT_EQ(story.size(), steps.size() + 2) << ::testing::PrintToString(story);
      EXPECT_EQ(Names(story.begin(), story.begin() + static_cast<std::ptrdiff_t>(steps.size())), steps);
      EXPECT_TRUE(story[steps.size()].starts_with("link j/out/")) << story[steps.size()];
      EXPECT_EQ(story.back(), "sync directory");
    }
    EXPECT_GE(stories.commits, 1u);
    EXPECT_LT(stories.commits, kFiles);
  }
}

// ---------------------------------------------------------------- a kill

// The run is killed (no chance to clean up) while it writes a large output:
// with files that have no name, nothing of it is left, and the file -rw
// would replace is as it was.
TEST_F(Durability, AKillWhileAnOutputIsWrittenLeavesNothingBehind) {
  if (!OutputsAreNamelessIn(dir_.Path())) GTEST_SKIP() << "outputs get a temporary name on this file system";
  WriteSlowSource(dir_ / "big.wav", true);
  for (const bool rewrite : {false, true}) {
    SCOPED_TRACE(rewrite ? "-rw" : "new name");
    if (rewrite) WriteFileText(dir_ / "big.ncw", "old");
    const Tree before = Snapshot(dir_.Path());
    RunOptions options;
    options.program = ZORVIK_SLOWED_BINARY;
    options.signal = SIGKILL;
    options.signal_after = "[1 from 1]  big.wav...";
    options.signal_delay_ms = 300;
    const RunResult r = Run(rewrite ? Names{"-rw", "big.wav"} : Names{"big.wav"}, options);
    EXPECT_EQ(r.signal, SIGKILL);
    EXPECT_EQ(AddedEntries(before, Snapshot(dir_.Path())), Names{});
  }
}

// A run over a tree of 20,000 short files on a disk is killed halfway:
// every file under an output name is complete (the same bytes as its
// source's output in a run that was not killed), whatever batch it was in.
TEST_F(Durability, AKillInATreeOfShortFilesLeavesNoShortFileUnderAnOutputName) {
  constexpr int kSamples = 20;
  constexpr int kFolders = 1000;
  fs::create_directory(dir_ / "one");
  for (int i = 0; i < kSamples; ++i) {
    const auto channels = static_cast<std::uint16_t>(1 + i % 2);
    WriteWavFile(dir_ / ("one/hit" + std::to_string(i) + ".wav"),
                 {channels, 16, 44100, 2205, static_cast<std::uint32_t>(i + 1)});
  }
  const RunResult reference = Run({"-w2n", "-r", "one", "ref"});
  ASSERT_EQ(reference.exit_code, 0) << reference.out;
  // Links of the same few sources: a large tree made in little time.
  for (int f = 0; f < kFolders; ++f) {
    const fs::path folder = fs::path(dir_ / "src") / ("bank" + std::to_string(f));
    fs::create_directories(folder);
    for (int i = 0; i < kSamples; ++i) {
      const std::string name = "hit" + std::to_string(i) + ".wav";
      fs::create_hard_link(dir_ / ("one/" + name), folder / name);
    }
  }
  RunOptions options;
  options.signal = SIGKILL;
  options.signal_after = "src/bank" + std::to_string(kFolders / 2) + "/";
  const RunResult r = Run({"-w2n", "-r", "src", "out"}, options);
  EXPECT_EQ(r.signal, SIGKILL);
  std::size_t outputs = 0;
  for (const auto& [name, bytes] : Snapshot(dir_ / "out")) {
    const fs::path path(name);
    if (fs::is_directory(dir_ / ("out/" + name)) || IsTemporaryName(path.filename().string())) continue;
    ASSERT_EQ(path.extension(), ".ncw") << name;
    EXPECT_EQ(bytes, ReadFileBytes(dir_ / ("ref/" + path.filename().string()))) << name;
    ++outputs;
  }
  EXPECT_GT(outputs, 0u);  // the files shown before the kill were named
}

}  // namespace
}  // namespace zorvik::test
