// The output object's states and what each leaves behind when the run ends
// well, ends after an error, or is ended by a signal: each case runs in a
// process of its own (this test program, started again with the case in
// its environment), which ends as the program would, and what stays in the
// destination is looked at afterwards. With files made without a name,
// and with temporary files (in a mount namespace where /proc is hidden, so
// that no file can be named from its descriptor). The kept state needs a
// name no rename can replace: a file a mount stands on.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "output/DirectorySync.h"
#include "output/OutputFile.h"
#include "output/RunLedger.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "support/FileTree.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;

enum class Step { kMade, kFilled, kNamed, kKept, kRemoved };
enum class End { kSuccess, kFailure, kSignal };

// What stays in the destination: nothing, the named output, or its data
// under a temporary name.
enum class Left { kNothing, kNamed, kTemporary };

// Exit codes of the process that drives a case.
constexpr int kAsExpected = 0;
constexpr int kOtherState = 3;
constexpr int kNoNamespace = 4;

bool MountNamespace() {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

bool HideProc() { return MountNamespace() && ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0; }

// The file held is a mount point in this process's namespace: it cannot be
// replaced by a rename.
bool HoldByAMount(const std::string& held, const std::string& other) {
  return MountNamespace() && ::mount(other.c_str(), held.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// Brings an output to the step, checks its state, and ends the process as
// the end does: a run that ends well drops the output and syncs the names,
// one that ends after an error drops it and removes the unfinished work,
// and a signal removes that work while the output is still alive.
[[noreturn]] void Drive(const std::string& dir, Step step, OutputState expected, End end, bool hide_proc) {
  // Before any file is made: whether files can be named from their
  // descriptors is asked once.
  if (hide_proc && !HideProc()) std::_Exit(kNoNamespace);
  // The name "held.ncw" is held by a mount: replacing it fails, and the data
  // is kept.
  if (step == Step::kKept && !HoldByAMount(dir + "/held.ncw", dir + "/old.ncw")) std::_Exit(kNoNamespace);
  auto output = std::make_unique<OutputFile>(dir + (step == Step::kKept ? "/held.ncw" : "/x.ncw"));
  const auto fill = [](FileStream& file) { file.Write("data", 4); };
  if (step == Step::kRemoved) {
    try {
      output->Fill([](FileStream&) { throw Error("Can't write file"); });
    } catch (const Error&) {
    }
  } else if (step != Step::kMade) {
    output->Fill(fill);
  }
  if (step == Step::kNamed) output->Publish(false);
  if (step == Step::kKept) output->Publish(true);
  if (output->State() != expected) std::_Exit(kOtherState);
  if (end == End::kSignal) {
    RemoveUnfinishedWorkForGood();
  } else {
    output.reset();
    if (end == End::kSuccess) {
      SyncNotedDirectories();
    } else {
      RemoveUnfinishedWork();
    }
  }
  std::_Exit(kAsExpected);
}

constexpr const char* kCaseVariable = "ZORVIK_OUTPUT_CASE";

// The case, from "DIR STEP STATE END HIDE": run before any test when set.
const bool kDriven = [] {
  const char* given = std::getenv(kCaseVariable);
  if (!given) return false;
  char dir[4096];
  int step = 0, state = 0, end = 0, hide = 0;
  if (std::sscanf(given, "%4095s %d %d %d %d", dir, &step, &state, &end, &hide) != 5) std::_Exit(kNoNamespace + 1);
  Drive(dir, static_cast<Step>(step), static_cast<OutputState>(state), static_cast<End>(end), hide != 0);
}();

// Runs the case in a process of its own; its exit code.
int RunCase(const std::string& dir, Step step, OutputState expected, End end, bool hide_proc) {
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return -1;
  const std::string value = dir + " " + std::to_string(static_cast<int>(step)) + " " +
                            std::to_string(static_cast<int>(expected)) + " " + std::to_string(static_cast<int>(end)) +
                            " " + (hide_proc ? "1" : "0");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv(kCaseVariable, value.c_str(), 1);
    ::execl(self, self, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool MountNamespacesWork() {
  return std::system("unshare --mount -- sh -c 'mount -t tmpfs none /proc' 2>/dev/null") == 0;
}

TEST(OutputFile, EachStateLeavesWhatItShouldHoweverTheRunEnds) {
  struct Case {
    Step step;
    OutputState nameless;   // its state with files made without a name
    OutputState temporary;  // and with temporary files
    Left left;
  };
  const Case cases[] = {
      {Step::kMade, OutputState::kNameless, OutputState::kTemporary, Left::kNothing},
      {Step::kFilled, OutputState::kNameless, OutputState::kTemporary, Left::kNothing},
      {Step::kNamed, OutputState::kNamed, OutputState::kNamed, Left::kNamed},
      {Step::kKept, OutputState::kKept, OutputState::kKept, Left::kTemporary},
      {Step::kRemoved, OutputState::kRemoved, OutputState::kRemoved, Left::kNothing},
  };
  const End ends[] = {End::kSuccess, End::kFailure, End::kSignal};
  const char* end_names[] = {"success", "failure", "signal"};
  std::vector<bool> modes;
  {
    TempDir probe;
    if (OutputsAreNamelessIn(probe.Path())) modes.push_back(false);
  }
  // The kept state and temporary files need a mount namespace.
  const bool namespaces = MountNamespacesWork();
  if (namespaces) modes.push_back(true);
  if (modes.empty()) GTEST_SKIP() << "neither files without a name nor a mount namespace here";
  for (const bool hide_proc : modes) {
    for (const Case& c : cases) {
      if (c.step == Step::kKept && !namespaces) continue;
      for (const End end : ends) {
        SCOPED_TRACE(std::string(hide_proc ? "temporary files, " : "files without a name, ") + "step " +
                     std::to_string(static_cast<int>(c.step)) + ", " + end_names[static_cast<int>(end)]);
        TempDir dir;
        WriteFileText(dir / "held.ncw", "held");
        WriteFileText(dir / "old.ncw", "old");
        const Tree before = Snapshot(dir.Path());
        const OutputState expected = hide_proc ? c.temporary : c.nameless;
        ASSERT_EQ(RunCase(dir.Path(), c.step, expected, end, hide_proc), kAsExpected);
        const std::vector<std::string> added = AddedEntries(before, Snapshot(dir.Path()));
        switch (c.left) {
          case Left::kNothing:
            EXPECT_EQ(added, std::vector<std::string>{});
            break;
          case Left::kNamed:
            EXPECT_EQ(added, std::vector<std::string>{"x.ncw"});
            EXPECT_EQ(ReadFileBytes(dir / "x.ncw"), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
            break;
          case Left::kTemporary:
            ASSERT_EQ(added.size(), 1u);
            EXPECT_TRUE(IsTemporaryName(added[0])) << added[0];
            EXPECT_EQ(ReadFileBytes(dir / added[0]), (std::vector<std::uint8_t>{'d', 'a', 't', 'a'}));
            break;
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorvik::test
