// A tree converted under a small limit of open files: the look-ahead of
// directory mode is sized from the limit, and an open that finds the limit
// reached waits for a file to close instead of ending the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/FileTree.h"
#include "support/ProgramRunner.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Names = std::vector<std::string>;

TEST(OpenFiles, ATreeConvertsUnderALimitOfSixteenOpenFiles) {
  TempDir dir;
  Names expected;
  for (int i = 0; i < 120; ++i) {
    const std::string folder = "d" + std::to_string(i % 3) + "/";
    std::filesystem::create_directories(dir / ("src/" + folder));
    const std::string stem = folder + "s" + std::to_string(i);
    WriteWavFile(dir / ("src/" + stem + ".wav"), {1, 16, 44100, static_cast<std::uint32_t>(200 + i), 3});
    expected.push_back(stem + ".ncw");
  }
  RunOptions options;
  options.cwd = dir.Path();
  // Both limits, so that the program cannot raise its own.
  options.launcher = {"sh", "-c", "ulimit -n 16 && exec \"$@\"", "sh"};
  const RunResult r = RunInTerminal({"-w2n", "-r", "src", "out"}, options);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.find("ERROR"), std::string::npos) << r.out;
  Names made;
  for (const auto& entry : Snapshot(dir / "out")) {
    if (entry.first.ends_with(".ncw")) made.push_back(entry.first);
  }
  std::sort(made.begin(), made.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(made, expected);
}

}  // namespace
}  // namespace zorvik::test
