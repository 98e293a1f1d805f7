// Several runs at once converting the same files into the same destination,
// without -rw: no output is lost to another run. A free name that another run
// takes before the rename only leads to the next free one.

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/FileTree.h"
#include "support/ProgramRunner.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Names = std::vector<std::string>;
using Bytes = std::vector<std::uint8_t>;

TEST(SharedDestination, FourRunsKeepEveryOutputUnderItsOwnName) {
  constexpr int kRuns = 4;
  constexpr int kFiles = 400;
  TempDir dir;
  Names stems;
  std::filesystem::create_directory(dir / "src");
  for (int i = 0; i < kFiles; ++i) {
    stems.push_back("s" + std::to_string(1000 + i));
    WriteWavFile(dir / ("src/" + stems.back() + ".wav"),
                 {static_cast<std::uint16_t>(1 + i % 2), 16, 44100, static_cast<std::uint32_t>(100 + 7 * i),
                  static_cast<std::uint32_t>(i)});
  }
  RunOptions options;
  options.cwd = dir.Path();
  ASSERT_EQ(RunInTerminal({"-w2n", "src", "expected"}, options).exit_code, 0);

  std::vector<RunResult> results(kRuns);
  std::latch start(kRuns);
  std::vector<std::thread> runs;
  for (RunResult& result : results) {
    runs.emplace_back([&] {
      start.arrive_and_wait();
      result = RunInTerminal({"-w2n", "src", "out"}, options);
    });
  }
  for (std::thread& run : runs) run.join();

  for (const RunResult& r : results) {
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  }
  // Each file four times: under its name and the next three free ones.
  Tree expected;
  for (const std::string& stem : stems) {
    const Bytes ncw = ReadFileBytes(dir / ("expected/" + stem + ".ncw"));
    for (const char* suffix : {"", "_1", "_2", "_3"}) expected[stem + suffix + ".ncw"] = ncw;
  }
  const Tree out = Snapshot(dir / "out");
  EXPECT_EQ(TemporaryFilesIn(out), Names{});
  EXPECT_EQ(AddedEntries(expected, out), Names{});
}

}  // namespace
}  // namespace zorvik::test
