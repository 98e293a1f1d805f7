// Faults from outside while the built program runs: a full disk, a read-only
// destination (both reported with the file and the system's reason), output names held by directories or links, sources that vanish,
// cannot be read or are no files, awkward names, a list that names itself,
// very deep trees and headers that ask for huge outputs. Each time the program
// says what happened, goes on or ends as its rules say (exit code 0, or 1 with
// the message on standard error), and leaves every existing file as it was
// and no temporary file behind.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ByteOrder.h"
#include "platform/Paths.h"
#include "support/FileTree.h"
#include "support/NcwFixture.h"
#include "support/ProgramRunner.h"
#include "support/ReportText.h"
#include "support/Sanitizers.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"


namespace zorvik::test {
namespace {

namespace fs = std::filesystem;
using namespace screen;
using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

// The report of an error that ends the run: the message line, then an
// ERROR line that names the temporary file in dir the error met and the
// system's reason.
void ExpectReportOnTemporaryFile(const std::string& err, const std::string& message, const std::string& dir,
                                 const std::string& reason) {
  const std::string head = message + "\r\n  ERROR: '" + dir + "/";
  const std::string tail = "': " + reason + "\r\n";
  ASSERT_TRUE(err.starts_with(head) && err.ends_with(tail) && err.size() > head.size() + tail.size()) << err;
  const std::string name = err.substr(head.size(), err.size() - head.size() - tail.size());
  EXPECT_TRUE(IsTemporaryName(name) && name.find('/') == std::string::npos) << err;
}


// True when a shell command, run quietly, succeeds.
bool Succeeds(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Starts the program in a mount namespace of its own in which dir is mounted
// read-only (root ignores permission bits). Empty when this machine does not
// allow it.
Names ReadOnlyLauncher(const std::string& dir) {
  const std::string quoted = "'" + dir + "'";
  if (!Succeeds("unshare --mount -- sh -c \"mount --bind -o ro " + quoted + " " + quoted + " && ! touch " +
                quoted + "/.probe\"")) {
    return {};
  }
  return {"unshare", "--mount", "--", "sh", "-c", "mount --bind -o ro \"$1\" \"$1\" && shift && exec \"$@\"", "sh",
          dir};
}

// Starts the program so that permission bits apply to it: as root, without
// the capabilities that override them. Nullopt when that is not possible.
std::optional<Names> PermissionsLauncher(const std::string& unreadable_file) {
  if (::geteuid() != 0) return Names{};
  const Names launcher = {"setpriv", "--bounding-set", "-dac_override,-dac_read_search", "--"};
  std::string probe;
  for (const std::string& word : launcher) probe += word + " ";
  if (!Succeeds(probe + "sh -c \"! cat '" + unreadable_file + "'\"")) return std::nullopt;
  return launcher;
}

class FaultInjection : public ::testing::Test {
 protected:
  RunResult Run(const Names& args, RunOptions options = {}) {
    options.cwd = dir_.Path();
    options.timeout_seconds = 60;
    return RunInTerminal(args, options);
  }
  // Converts without any fault, to make the NCW files a test starts from.
  void Convert(const Names& args) { ASSERT_EQ(Run(args).exit_code, 0); }
  Tree Files() const { return Snapshot(dir_.Path()); }
  Bytes Content(const std::string& name) const { return ReadFileBytes(dir_ / name); }

  // The report of an error while an output in dir is written: the file it
  // names is the output, by the name it was given, while it has no name of
  // its own, else its temporary file.
  void ExpectReportOnOutput(const std::string& err, const std::string& message, const std::string& dir,
                            const std::string& output, const std::string& reason) const {
    if (OutputsAreNamelessIn(dir_.Path())) {
      EXPECT_EQ(err, message + "\r\n  ERROR: '" + output + "': " + reason + "\r\n");
    } else {
      ExpectReportOnTemporaryFile(err, message, dir, reason);
    }
  }

  TempDir dir_;
};

// ---------------------------------------------------------------- full disk

// The file-size limit stands for a full disk: it is reached in the header,
// in the first data, or deep inside the data.
class FullDisk : public FaultInjection, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(FullDisk, WavToNcwEndsTheRunAndKeepsTheFileItWouldReplace) {
  WriteWavFile(dir_ / "big.wav", {2, 16, 44100, 100000, 1});
  WriteFileText(dir_ / "big.ncw", "an earlier output");
  WriteWavFile(dir_ / "next.wav", {1, 8, 8000, 100, 2});
  const Tree before = Files();
  RunOptions options;
  options.file_size_limit = GetParam();
  const RunResult r = Run({"-rw", "big.wav", "next.wav"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kSave + Show("[1 from 2]  big.wav..."));
  ExpectReportOnOutput(r.err, "Can't write file", dir_.Path(), "big.ncw", "File too large");
  // next.wav is not converted: an error ends the run.
  EXPECT_EQ(AddedEntries(before, Files()), Names{});
}

TEST_P(FullDisk, NcwToWavEndsTheRunAndKeepsTheFileItWouldReplace) {
  WriteWavFile(dir_ / "big.wav", {2, 24, 48000, 60000, 3});
  Convert({"big.wav"});
  const Tree before = Files();
  RunOptions options;
  options.file_size_limit = GetParam();
  // With -rw the output would replace big.wav, the file big.ncw came from.
  const RunResult r = Run({"-rw", "big.ncw"}, options);
  EXPECT_EQ(r.exit_code, 1);
  ExpectReportOnOutput(r.err, "NCWPARSER.SaveToWav: Can't write WAV file (Error while writing the file)",
                       dir_.Path(), "big.wav", "File too large");
  EXPECT_EQ(AddedEntries(before, Files()), Names{});
}

INSTANTIATE_TEST_SUITE_P(Limits, FullDisk, ::testing::Values(20, 100, 64 * 1024));

// Directory mode prepares the next files while the first is written: when
// the disk fills up under the first, the error ends the run, and neither the
// prepared outputs nor the directories made for them stay.
TEST_F(FaultInjection, AnErrorLeavesNoDirectoryMadeForUnfinishedWork) {
  fs::create_directories(dir_ / "src/sub/deeper");
  WriteWavFile(dir_ / "src/big.wav", {2, 16, 44100, 4u << 20, 8});
  WriteWavFile(dir_ / "src/sub/small.wav", {1, 16, 44100, 1000, 9});
  WriteWavFile(dir_ / "src/sub/deeper/small.wav", {1, 16, 44100, 1000, 10});
  const Tree before = Files();
  RunOptions options;
  options.file_size_limit = 12u << 20;
  const RunResult r = Run({"-w2n", "-r", "src", "out/new"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kSave + Show("src/big.wav..."));
  ExpectReportOnOutput(r.err, "Can't write file", "out/new", "out/new/big.ncw", "File too large");
  EXPECT_EQ(AddedEntries(before, Files()), Names{});
}

// With -k onto a disk that is full, each output that cannot be written is
// reported and the run goes on; the directories it made for them stay
// empty and are removed at the end, deepest first, while one that was there
// before stays. The disk is a small tmpfs in a mount namespace of the
// program's own; what it holds at the end is listed before it goes.
TEST_F(FaultInjection, DirectoriesMadeForOutputsThatCouldNotBeWrittenAreRemoved) {
  fs::create_directories(dir_ / "src/a/b");
  fs::create_directories(dir_ / "src/c");
  fs::create_directories(dir_ / "src/keep");
  fs::create_directory(dir_ / "out");
  WriteWavFile(dir_ / "src/a/b/x.wav", {2, 16, 44100, 200000, 1});
  WriteWavFile(dir_ / "src/c/y.wav", {2, 16, 44100, 200000, 2});
  WriteWavFile(dir_ / "src/keep/z.wav", {2, 16, 44100, 200000, 3});
  const std::string out = dir_ / "out";
  const std::string listing = dir_ / "listing";
  const std::string mount = "mount -t tmpfs -o size=64k zorvik-test \"$1\"";
  if (!Succeeds("unshare --mount -- sh -c '" + mount + "' sh '" + out + "'")) {
    GTEST_SKIP() << "cannot mount a small tmpfs in a mount namespace here (unshare --mount or mount refused)";
  }
  RunOptions options;
  options.launcher = {"unshare", "--mount", "--", "sh", "-c",
                      mount + " && mkdir \"$1/keep\" && d=$1 && l=$2 && shift 2 && \"$@\"; r=$?; "
                              "(cd \"$d\" && find . | sort) > \"$l\"; exit $r",
                      "sh", out, listing};
  const RunResult r = Run({"-k", "-w2n", "-r", "src", "out"}, options);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  for (const std::string name : {"src/a/b/x.wav", "src/c/y.wav", "src/keep/z.wav"}) {
    EXPECT_NE(r.out.find("  ERROR: '" + name + "' was not converted: Can't write file"), std::string::npos)
        << r.out;
  }
  const Bytes listed = ReadFileBytes(listing);
  EXPECT_EQ(std::string(listed.begin(), listed.end()), ".\n./keep\n");
}

// ---------------------------------------------------------------- destinations

TEST_F(FaultInjection, ReadOnlyDestinationEndsTheRunBeforeAnythingIsWritten) {
  fs::create_directories(dir_ / "src/sub");
  fs::create_directory(dir_ / "ro");
  const Names launcher = ReadOnlyLauncher(dir_ / "ro");
  if (launcher.empty()) GTEST_SKIP() << "no read-only bind mount here (unshare --mount or mount refused)";
  WriteWavFile(dir_ / "src/a.wav", {});
  WriteWavFile(dir_ / "src/sub/b.wav", {});
  const Tree before = Files();
  RunOptions options;
  options.launcher = launcher;

  RunResult r = Run({"-w2n", "-r", "src", "ro"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, kSave + Show("src/a.wav..."));
  ExpectReportOnTemporaryFile(r.err, "Can't create temporary file", "ro", "Read-only file system");

  // A missing directory below it cannot be created either: the report names it.
  r = Run({"src/a.wav", "ro/new/a.ncw"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Can't create temporary file\r\n  ERROR: 'ro/new': Read-only file system\r\n");
  EXPECT_EQ(AddedEntries(before, Files()), Names{});
}

// A name held by a directory or by a link (one that leads nowhere too) is
// taken, as one held by a file is: the output gets the free name, with -rw
// too where a directory is in the way (it is no file to replace), and
// nothing is left in a temporary file. With -s only an output name that
// holds a file skips its source.
TEST_F(FaultInjection, OutputNamesHeldByDirectoriesOrLinksAreTaken) {
  WriteWavFile(dir_ / "a.wav", {2, 16, 44100, 3000, 4});
  WriteWavFile(dir_ / "b.wav", {1, 16, 44100, 100, 5});
  WriteWavFile(dir_ / "c.wav", {1, 16, 44100, 200, 6});
  fs::create_directory(dir_ / "a.ncw");
  fs::create_symlink("nowhere.ncw", dir_ / "b.ncw");
  fs::create_symlink("a.wav", dir_ / "c.ncw");
  const std::string all = kSave + Show("[1 from 3]  a.wav...") + Show("[2 from 3]  b.wav...") +
                          Show("[3 from 3]  c.wav...") + kFinish;
  Tree before = Files();
  RunResult r = Run({"a.wav", "b.wav", "c.wav"});
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(AddedEntries(before, Files()), (Names{"a_1.ncw", "b_1.ncw", "c_1.ncw"}));
  Convert({"-whs", "a_1.ncw", "a_back.wav"});
  EXPECT_EQ(Content("a_back.wav"), Content("a.wav"));

  // -rw replaces the links themselves (never what they lead to), and gives
  // a free name where a directory stands.
  fs::remove(dir_ / "c_1.ncw");
  before = Files();
  r = Run({"-rw", "a.wav", "b.wav", "c.wav"});
  EXPECT_EQ(r.out, all);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(fs::is_directory(dir_ / "a.ncw"));
  EXPECT_EQ(Content("b.ncw"), Content("b_1.ncw"));
  EXPECT_FALSE(fs::is_symlink(dir_ / "c.ncw"));
  EXPECT_EQ(ReadFileBytes(dir_ / "a.wav"), MakeWavBytes({2, 16, 44100, 3000, 4}));
  EXPECT_TRUE(TemporaryFilesIn(Files()).empty());

  // -s: the directory and a link that leads nowhere hold no output; a link
  // to a file does.
  fs::remove(dir_ / "b.ncw");
  fs::create_symlink("nowhere.ncw", dir_ / "b.ncw");
  fs::remove(dir_ / "c.ncw");
  fs::create_symlink("a.wav", dir_ / "c.ncw");
  before = Files();
  r = Run({"-s", "a.wav", "b.wav", "c.wav"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Converted 2, skipped 1,"), std::string::npos) << r.out;
  EXPECT_EQ(AddedEntries(before, Files()), (Names{"a_3.ncw", "b_2.ncw"}));
}

// A name of the longest length a file system takes, whose output exists: the
// free name NAME_1 is too long for it. That is reported with the system's
// reason, and nothing is kept (no name could ever hold the data); the run
// goes on, and in directory mode too.
TEST_F(FaultInjection, AFreeNameTooLongForTheFileSystemIsReportedAndLeavesNothing) {
  const std::string stem(251, 'n');
  WriteWavFile(dir_ / (stem + ".wav"), {1, 16, 44100, 1000, 4});
  WriteWavFile(dir_ / "b.wav", {1, 16, 44100, 100, 5});
  WriteFileText(dir_ / (stem + ".ncw"), "earlier");
  const Tree before = Files();
  const RunResult r = Run({stem + ".wav", "b.wav"});
  EXPECT_EQ(r.exit_code, 0);
  const std::string free_name = stem + "_1.ncw";
  EXPECT_EQ(r.out, kSave + Show("[1 from 2]  " + stem + ".wav...") + Line() +
                       Line("  ERROR: can't give the converted data the name '" + free_name + "'") +
                       Line("  '" + free_name + "': File name too long") + kSave + Show("[2 from 2]  b.wav...") +
                       kFinish);
  EXPECT_EQ(AddedEntries(before, Files()), Names{"b.ncw"});
  EXPECT_EQ(Content(stem + ".ncw"), Bytes({'e', 'a', 'r', 'l', 'i', 'e', 'r'}));

  fs::create_directory(dir_ / "out");
  WriteFileText(dir_ / ("out/" + stem + ".ncw"), "earlier");
  const Tree before_tree = Files();
  const RunResult tree = Run({"-w2n", dir_.Path(), "out"});
  EXPECT_EQ(tree.exit_code, 0);
  EXPECT_NE(tree.out.find("  'out/" + free_name + "': File name too long\r\n"), std::string::npos) << tree.out;
  EXPECT_EQ(AddedEntries(before_tree, Files()), Names{"out/b.ncw"});
}

// ---------------------------------------------------------------- sources

TEST_F(FaultInjection, UnreadableSourcesAreReportedAsTheirKindOfFileRequires) {
  WriteWavFile(dir_ / "u.wav", {});
  WriteWavFile(dir_ / "ok.wav", {1, 16, 8000, 600, 6});
  Convert({"ok.wav", "u.ncw"});
  WriteWavFile(dir_ / "last.wav", {});
  ::chmod((dir_ / "u.wav").c_str(), 0);
  ::chmod((dir_ / "u.ncw").c_str(), 0);
  const std::optional<Names> launcher = PermissionsLauncher(dir_ / "u.wav");
  if (!launcher) GTEST_SKIP() << "cannot run the program without the capabilities that ignore permission bits";
  WriteFileText(dir_ / "list.txt", "@zorviklist1\nu.wav\ngone.wav\nok.wav\nu.ncw\nlast.wav\n");
  const Tree before = Files();
  RunOptions options;
  options.launcher = *launcher;
  const RunResult r = Run({"-l", "list.txt"}, options);
  // A WAV file the reader cannot open is a rejected file: the run goes on.
  // An NCW file that cannot be opened is an error that ends the run.
  EXPECT_EQ(r.out, kSave + Show("[1 from 5]  u.wav...") + Line() + Line("  ERROR: u.wav is not a correct WAV file") +
                       Line("  WAVPARSER: File not opened: 'u.wav': Permission denied") + kSave +
                       Show("[2 from 5]  gone.wav...") + Line() +
                       Line("  ERROR: 'gone.wav' doesn't exist.  skipped") + kSave + Show("[3 from 5]  ok.wav...") +
                       Show("[4 from 5]  u.ncw..."));
  EXPECT_EQ(r.err, "Can't open file\r\n  ERROR: 'u.ncw': Permission denied\r\n");
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(AddedEntries(before, Files()), Names{"ok.ncw"});
}

TEST_F(FaultInjection, UnreadableListFileEndsTheRun) {
  WriteFileText(dir_ / "list.txt", "@zorviklist1\na.wav\n");
  ::chmod((dir_ / "list.txt").c_str(), 0);
  const std::optional<Names> launcher = PermissionsLauncher(dir_ / "list.txt");
  if (!launcher) GTEST_SKIP() << "cannot run the program without the capabilities that ignore permission bits";
  RunOptions options;
  options.launcher = *launcher;
  const RunResult r = Run({"-l", "list.txt"}, options);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't open list file\r\n  ERROR: 'list.txt': Permission denied\r\n");
  EXPECT_EQ(r.exit_code, 1);
}

// A FIFO would block the open, a device gives endless or no data, a link
// loop leads nowhere: none is a file, so none is opened or converted, each is
// reported with its true reason and counted in every mode, and the run never
// waits for one. A link that leads nowhere names a file that doesn't exist.
TEST_F(FaultInjection, EntriesThatAreNoFilesAreReportedWithTheirReasonInEveryMode) {
  ASSERT_EQ(::mkfifo((dir_ / "f.wav").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "f.ncw").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir_ / "fifo.lst").c_str(), 0644), 0);
  if (::mknod((dir_ / "c.wav").c_str(), S_IFCHR | 0644, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot make a device node here (mknod needs CAP_MKNOD)";
  }
  fs::create_symlink("/dev/null", dir_ / "n.wav");
  fs::create_symlink("/dev/zero", dir_ / "z.ncw");
  fs::create_symlink("loop.wav", dir_ / "loop.wav");
  fs::create_symlink("nowhere.wav", dir_ / "gone.wav");
  WriteWavFile(dir_ / "ok.wav", {});
  const std::string kNotAFile = "can't be read: not a regular file";
  const std::string kLoop = "can't be read: Too many levels of symbolic links";
  const std::string kMissing = "doesn't exist.  skipped";
  const std::map<std::string, std::string> reasons = {{"c.wav", kNotAFile}, {"f.wav", kNotAFile},
                                                      {"gone.wav", kMissing}, {"loop.wav", kLoop},
                                                      {"n.wav", kNotAFile}, {"f.ncw", kNotAFile},
                                                      {"z.ncw", kNotAFile}};
  const auto reported = [&](const std::string& status, const std::string& name) {
    return Show(status) + Line() + Line("  ERROR: '" + name + "' " + reasons.at(FileNamePart(name))) + kSave;
  };
  const Tree before = Files();

  const Names listed = {"f.wav", "n.wav", "c.wav", "loop.wav", "gone.wav", "f.ncw", "z.ncw", "ok.wav"};
  std::string list = "@zorviklist1\n";
  for (const std::string& name : listed) list += name + "\n";
  WriteFileText(dir_ / "list.txt", list);
  RunResult r = Run({"-l", "list.txt"});
  std::string expected = kSave;
  for (std::size_t k = 0; k + 1 < listed.size(); ++k) {
    expected += reported("[" + std::to_string(k + 1) + " from 8]  " + listed[k] + "...", listed[k]);
  }
  EXPECT_EQ(r.out, expected + Show("[8 from 8]  ok.wav...") + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(AddedEntries(before, Files()), (Names{"list.txt", "ok.ncw"}));

  // File mode, also when the first name is one of them: it exists.
  r = Run({"f.wav", "loop.wav", "gone.wav", "ok.wav", "ok2.ncw"});
  EXPECT_EQ(r.out, kSave + reported("[1 from 4]  f.wav...", "f.wav") + reported("[2 from 4]  loop.wav...", "loop.wav") +
                       reported("[3 from 4]  gone.wav...", "gone.wav") + Show("[4 from 4]  ok.wav...") + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Run({"-l", "fifo.lst"}).out, Line("ERROR: 'fifo.lst' list file " + kNotAFile));
  EXPECT_EQ(Run({"-l", "loop.wav"}).out, Line("ERROR: 'loop.wav' list file " + kLoop));
  EXPECT_EQ(Run({"-l", "gone.wav"}).out, Line("ERROR: 'gone.wav' list file doesn't exist"));

  // Directory mode, in the search's order, each counted as failed (-k).
  r = Run({"-k", "-w2n", "."});
  expected = kSave;
  for (const std::string name : {"./c.wav", "./f.wav", "./gone.wav", "./loop.wav", "./n.wav"}) {
    expected += reported(name + "...", name);
  }
  expected += Show("[1 from 1]  ./ok.wav...") + kFinish;
  EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  EXPECT_NE(r.out.find(", failed 5;"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(Line("  failed: './c.wav'") + Line("  failed: './f.wav'") + Line("  failed: './gone.wav'") +
                       Line("  failed: './loop.wav'") + Line("  failed: './n.wav'")),
            std::string::npos)
      << r.out;
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(AddedEntries(before, Files()), (Names{"list.txt", "ok.ncw", "ok2.ncw", "ok_1.ncw"}));
  r = Run({"-n2w", "."});
  EXPECT_NE(r.out.find(reported("./z.ncw...", "./z.ncw")), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(reported("./f.ncw...", "./f.ncw")), std::string::npos) << r.out;
}

// ---------------------------------------------------------------- names

// Blanks, bytes that are no ASCII (and no UTF-8), and leading dashes pass
// through every mode as they are: a name that is no exact flag is a name.
TEST_F(FaultInjection, AwkwardNamesPassThroughEveryMode) {
  const Names stems = {"-rw", "-h x", "my file", "\xFF\xE9 caf\xC3\xA9", " lead"};
  Names wavs;
  for (std::size_t i = 0; i < stems.size(); ++i) {
    wavs.push_back(stems[i] + ".wav");
    WriteWavFile(dir_ / wavs.back(), {2, 16, 44100, 700, static_cast<std::uint32_t>(i)});
  }
  // File mode: the first name looks like a flag but is none.
  ASSERT_EQ(Run(wavs).exit_code, 0);
  // List mode (whose lines are trimmed, so no name with a leading blank),
  // back into a directory with a blank and a dash in its name.
  std::string list = "@zorviklist2\n";
  for (std::size_t i = 0; i < stems.size() - 1; ++i) list += stems[i] + ".ncw\n-back dir/" + stems[i] + ".wav\n";
  WriteFileText(dir_ / "-list \xFF.txt", list);
  RunResult r = Run({"-l", "-list \xFF.txt"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  for (std::size_t i = 0; i < stems.size() - 1; ++i) {
    EXPECT_EQ(Content("-back dir/" + wavs[i]), Content(wavs[i])) << wavs[i];
  }
  // Directory mode, recursive, from and to directories with such names.
  fs::create_directories(dir_ / "-src \xFF/sub dir");
  fs::copy_file(dir_ / " lead.ncw", dir_ / "-src \xFF/sub dir/ lead.ncw");
  r = Run({"-n2w", "-r", "-src \xFF", "-out dir"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(Content("-out dir/sub dir/ lead.wav"), Content(" lead.wav"));
  EXPECT_EQ(TemporaryFilesIn(Files()), Names{});
}

// The list is read whole before anything is converted, so converting it or
// writing under its name cannot spoil it.
TEST_F(FaultInjection, ListFileThatNamesItself) {
  WriteFileText(dir_ / "self.wav", "@zorviklist1\nself.wav\n");
  const Tree before = Files();
  RunResult r = Run({"-l", "self.wav"});
  EXPECT_EQ(r.out, kSave + Show("[1 from 1]  self.wav...") + Line() +
                       Line("  ERROR: self.wav is not a correct WAV file") +
                       Line("  WAVPARSER: Wrong format or bad file header (RIFF)") + kSave + kFinish);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(AddedEntries(before, Files()), Names{});

  // As an output name it is an existing file: the output takes a free name.
  WriteWavFile(dir_ / "a.wav", {});
  WriteFileText(dir_ / "pairs.ncw", "@zorviklist2\na.wav\npairs.ncw\n");
  const Tree with_pairs = Files();
  r = Run({"-l", "pairs.ncw"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(AddedEntries(with_pairs, Files()), Names{"pairs_1.ncw"});
}

// ---------------------------------------------------------------- deep trees

// A link back to the top at the bottom is not followed, so the walk ends.
TEST_F(FaultInjection, TwoHundredLevelsDeepConvertIntoAMirroredTree) {
  std::string deep = "src";
  for (int level = 0; level < 200; ++level) deep += "/d";
  fs::create_directories(dir_ / deep);
  WriteWavFile(dir_ / (deep + "/x.wav"), {1, 24, 48000, 300, 7});
  fs::create_directory_symlink(dir_ / "src", dir_ / (deep + "/loop"));
  const RunResult r = Run({"-w2n", "-r", "src", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, kSave + Show(deep + "/x.wav..."));
  const std::string mirrored = "out" + deep.substr(3);
  ASSERT_TRUE(fs::is_regular_file(dir_ / (mirrored + "/x.ncw")));
  Convert({"-whs", mirrored + "/x.ncw", "back.wav"});
  EXPECT_EQ(Content("back.wav"), Content(deep + "/x.wav"));
}

// True when `depth` levels named `level` below top hold the file `name`; the
// name is too long for one call, so the walk goes level by level.
bool DeepFileExists(const std::string& top, const std::string& level, int depth, const char* name) {
  int fd = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int d = 0; d < depth && fd >= 0; ++d) {
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  if (fd < 0) return false;
  struct stat info {};
  const bool found = ::fstatat(fd, name, &info, 0) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return found;
}

// Below a certain depth names are longer than the system takes (PATH_MAX)
// in one call: those files are converted all the same, into a mirrored tree
// as well.
TEST_F(FaultInjection, TreesDeeperThanAPathCanNameConvertWhole) {
  const std::string level(40, 'L');
  WriteWavFile(dir_ / "top.wav", {});
  // Made level by level relative to the last one, as no full name would do.
  int fd = ::open(dir_.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  std::string deepest;
  for (int depth = 0; depth < 200; ++depth) {
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0755), 0);
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
    deepest += level + "/";
    if (depth == 49 || depth == 199) {
      const Bytes wav = MakeWavBytes({});
      const int file = ::openat(fd, "x.wav", O_WRONLY | O_CREAT, 0644);
      ASSERT_EQ(::write(file, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
      ::close(file);
    }
  }
  ::close(fd);
  ASSERT_GT(deepest.size(), 8000u);
  RunResult r = Run({"-w2n", "-r", "."});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::is_regular_file(dir_ / "top.ncw"));
  EXPECT_TRUE(fs::is_regular_file(dir_ / (deepest.substr(0, 50 * 41) + "x.ncw")));
  EXPECT_TRUE(DeepFileExists(dir_.Path(), level, 200, "x.ncw"));
  r = Run({"-k", "-w2n", "-r", ".", "out"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("Converted 3, skipped 0, rejected 0, failed 0;"), std::string::npos);
  EXPECT_TRUE(DeepFileExists(dir_ / "out", level, 200, "x.ncw"));
  // The tree is too deep for TempDir to remove by full names.
  EXPECT_TRUE(Succeeds("rm -rf '" + (dir_ / level) + "' '" + (dir_ / "out") + "'"));
}

// A directory the user may not read is reported, with the reason, and the
// rest of the tree is converted; with -k the exit code says that something
// was not converted.
TEST_F(FaultInjection, UnreadableDirectoriesAreReportedNeverSkippedSilently) {
  fs::create_directories(dir_ / "src/locked");
  fs::create_directories(dir_ / "src/z");
  WriteWavFile(dir_ / "src/a.wav", {});
  WriteWavFile(dir_ / "src/locked/b.wav", {});
  WriteWavFile(dir_ / "src/z/c.wav", {});
  ::chmod((dir_ / "src/locked").c_str(), 0);
  const std::optional<Names> launcher = PermissionsLauncher(dir_ / "src/locked");
  if (!launcher) GTEST_SKIP() << "cannot run the program without the capabilities that ignore permission bits";
  RunOptions options;
  options.launcher = *launcher;
  const RunResult r = Run({"-w2n", "-r", "src"}, options);
  EXPECT_EQ(r.out, kSave + Line() + Line("  ERROR: 'src/locked/' can't be read: Permission denied") + kSave +
                       Show("src/a.wav...") + Show("src/z/c.wav..."));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(fs::exists(dir_ / "src/z/c.ncw"));

  const RunResult k = Run({"-k", "-rw", "-w2n", "-r", "src"}, options);
  EXPECT_EQ(MaskTime(k.out), kSave + Line() + Line("  ERROR: 'src/locked/' can't be read: Permission denied") +
                                 kSave + Show("[1 from 2]  src/a.wav...") + Show("[2 from 2]  src/z/c.wav...") +
                                 kFinish + "Converted 2, skipped 0, rejected 0, failed 1; chunks not carried from 0; "
                                 "read 0.0 MB, wrote 0.0 MB in T s\r\n  failed: 'src/locked/'\r\n");
  EXPECT_EQ(k.exit_code, 1);
  ::chmod((dir_ / "src/locked").c_str(), 0755);
}

// ---------------------------------------------------------------- resources

TEST_F(FaultInjection, HeaderAskingForMoreThanAWavFileHoldsIsRefused) {
  // 2 channels of 32 bits and 0x1FFFFFFF frames: just under 4 GiB of data,
  // more than a WAV header can describe.
  WriteFileBytes(dir_ / "huge.ncw", SilentNcw(2, 32, 0x1FFFFFFF));
  const Tree before = Files();
  const RunResult r = Run({"huge.ncw"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "NCWPARSER: Sample data too large for a WAV file (4,294,967,288 bytes)\r\n"
            "  ERROR: 'huge.ncw': NCWPARSER: Sample data too large for a WAV file (4,294,967,288 bytes)\r\n");
  EXPECT_EQ(AddedEntries(before, Files()), Names{});
}

// A header within the WAV limits may still ask for about 4 GiB of samples.
// Where the memory is not there, that is an error like any other.
// Conversions go block by block from file to file: files larger than the
// address space the program may use convert in both directions.
TEST_F(FaultInjection, FilesLargerThanTheMemoryAllowedConvert) {
#if defined(ZORVIK_TEST_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  constexpr std::uint32_t kFrames = 32u << 20;  // 256 MiB of 32-bit stereo samples
  WriteFileBytes(dir_ / "big.ncw", SilentNcw(2, 32, kFrames));
  RunOptions options;
  options.memory_limit = std::uint64_t{192} << 20;
  ASSERT_EQ(Run({"big.ncw"}, options).exit_code, 0);
  ASSERT_EQ(std::filesystem::file_size(dir_ / "big.wav"), 44u + 8u * kFrames);
  ASSERT_EQ(Run({"big.wav", "back.ncw"}, options).exit_code, 0);
  // Silence codes every channel block at the narrowest width: 16 + 128 bytes.
  constexpr std::uint64_t kBlocks = kFrames / 512;
  EXPECT_EQ(std::filesystem::file_size(dir_ / "back.ncw"), 120 + 4 * (kBlocks + 1) + kBlocks * 2 * (16 + 128));
}

// Under shrinking limits on the address space a conversion, either way,
// succeeds whole or ends with a report that names what could not be had and
// leaves nothing behind: never a crash. (A thread that cannot be had costs
// only speed.)
TEST_F(FaultInjection, ShrinkingMemoryLimitsEndInAReportNeverACrash) {
#if defined(ZORVIK_TEST_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limits leave";
#endif
  WriteWavFile(dir_ / "in.wav", {2, 16, 44100, 3u << 20, 9});
  Convert({"in.wav", "in.ncw"});
  int converted = 0;
  int refused = 0;
  for (const int kilobytes : {12000, 20000, 28000, 36000, 44000, 52000, 60000, 70000, 80000, 100000, 150000}) {
    for (const bool wav_to_ncw : {true, false}) {
      SCOPED_TRACE(std::to_string(kilobytes) + (wav_to_ncw ? " KB, WAV to NCW" : " KB, NCW to WAV"));
      const std::string output = wav_to_ncw ? "out.ncw" : "out.wav";
      const Tree before = Files();
      RunOptions options;
      options.launcher = {"sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"", "sh"};
      const RunResult r = Run({"-whs", wav_to_ncw ? "in.wav" : "in.ncw", output}, options);
      ASSERT_EQ(r.signal, 0) << r.out;
      if (r.exit_code == 0) {
        ++converted;
        EXPECT_TRUE(Content(output) == Content(wav_to_ncw ? "in.ncw" : "in.wav"));
        fs::remove(dir_ / output);
      } else {
        ++refused;
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "Not enough memory\r\n  ERROR: '" + std::string(wav_to_ncw ? "in.wav" : "in.ncw") +
                             "': Not enough memory\r\n");
        EXPECT_EQ(AddedEntries(before, Files()), Names{});
      }
    }
  }
  // The limits span both outcomes.
  EXPECT_GT(converted, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace zorvik::test
