// The built program under limits a user's shell may set: a small stack
// (ulimit -s) and a small address space (ulimit -v). Its threads have stacks
// of its own size, so no limit it can start under crashes it; and more
// memory never fails where less converted.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

// The program starts with no environment: under the smallest limits on the
// stack the system's own start of a program (the loader, before any code of
// the program runs) sometimes lacks room for a large one, and then crashes
// even /bin/true.
RunOptions UnderLimit(const std::string& dir, const std::string& ulimit_option, int kilobytes) {
  RunOptions options;
  options.cwd = dir;
  options.launcher = {"env", "-i", "/bin/sh", "-c",
                      "ulimit " + ulimit_option + " " + std::to_string(kilobytes) + " && exec \"$@\"", "sh"};
  return options;
}

// 16 KiB, the least a thread may have, is what the system gave every thread
// under it: a WAV file of many chunks, coded on several threads, crashed the
// conversion.
TEST(Limits, ALargeFileConvertsBothWaysUnderASixteenKilobyteStack) {
  TempDir dir;
  WriteWavFile(dir / "big.wav", {2, 24, 48000, 3u << 20, 5});
  const RunOptions options = UnderLimit(dir.Path(), "-s", 16);
  const RunResult there = RunInTerminal({"big.wav"}, options);
  ASSERT_EQ(there.signal, 0) << there.err;
  ASSERT_EQ(there.exit_code, 0) << there.err;
  const RunResult back = RunInTerminal({"big.ncw", "back.wav"}, options);
  ASSERT_EQ(back.signal, 0) << back.err;
  ASSERT_EQ(back.exit_code, 0) << back.err;
  EXPECT_TRUE(ReadFileBytes(dir / "back.wav") == ReadFileBytes(dir / "big.wav"));
}

// Under the same limit a tree 4,000 levels deep is walked (the walk keeps
// its levels in memory, not in calls) and mirrored into a new destination
// to its bottom.
TEST(Limits, ADeepTreeConvertsUnderASixteenKilobyteStack) {
  TempDir dir;
  constexpr int kDepth = 4000;
  // Made level by level relative to the last one: the full names are
  // longer than the system takes in one call.
  int fd = ::open(dir.Path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int depth = 0; depth < kDepth; ++depth) {
    ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
    ASSERT_GE(fd, 0);
  }
  const std::vector<std::uint8_t> wav = MakeWavBytes({1, 16, 44100, 600, 7});
  const int file = ::openat(fd, "x.wav", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::write(file, wav.data(), wav.size()), static_cast<ssize_t>(wav.size()));
  ::close(file);
  ::close(fd);
  const RunResult r = RunInTerminal({"-w2n", "-r", "d", "out"}, UnderLimit(dir.Path(), "-s", 16));
  EXPECT_EQ(r.signal, 0) << r.err;
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The deepest output, found level by level.
  fd = ::open((dir / "out").c_str(), O_RDONLY | O_DIRECTORY);
  for (int depth = 1; depth < kDepth && fd >= 0; ++depth) {
    const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
    ::close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  struct stat info {};
  EXPECT_EQ(::fstatat(fd, "x.ncw", &info, 0), 0);
  ::close(fd);
  // Too deep for TempDir to remove by full names.
  EXPECT_EQ(std::system(("rm -rf '" + (dir / "d") + "' '" + (dir / "out") + "'").c_str()), 0);
}

// A tree of short files under limits on the address space from too small to
// plenty, swept up and then down: once a limit converts the whole tree,
// every larger one does too. (The workers' stacks and heaps once took the
// room a conversion needed: 40, 50, 150 and 280 MB failed while 20, 30 and
// 60 to 140 MB converted.) A limit too small ends in a report, never a crash.
TEST(Limits, MoreMemoryNeverFailsWhereLessConverted) {
#if defined(ZORVIK_TEST_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizers need more address space than the limits leave";
#endif
  TempDir dir;
  std::filesystem::create_directory(dir / "tree");
  for (int i = 0; i < 300; ++i) {
    WriteWavFile(dir / ("tree/s" + std::to_string(i) + ".wav"),
                 {2, 16, 44100, static_cast<std::uint32_t>(4000 + 40 * i), static_cast<std::uint32_t>(i)});
  }
  std::vector<int> megabytes;
  for (int mb = 4; mb <= 40; mb += 2) megabytes.push_back(mb);
  for (const int mb : {50, 60, 80, 100, 150, 200, 280, 400}) megabytes.push_back(mb);
  std::vector<int> sweep(megabytes);
  sweep.insert(sweep.end(), megabytes.rbegin(), megabytes.rend());
  int least_converting = 0;  // none yet
  std::vector<int> failing;
  for (const int mb : sweep) {
    SCOPED_TRACE(std::to_string(mb) + " MB");
    std::filesystem::remove_all(dir / "out");
    const RunResult r = RunInTerminal({"-k", "-w2n", "tree", "out"}, UnderLimit(dir.Path(), "-v", mb * 1024));
    ASSERT_EQ(r.signal, 0) << r.out;
    if (r.exit_code == 0) {
      if (least_converting == 0 || mb < least_converting) least_converting = mb;
    } else {
      failing.push_back(mb);
    }
  }
  ASSERT_NE(least_converting, 0);
  for (const int mb : failing) EXPECT_LT(mb, least_converting) << mb << " MB failed";
  // The sweep starts below what a conversion needs.
  EXPECT_FALSE(failing.empty());
}

}  // namespace
}  // namespace zorvik::test
