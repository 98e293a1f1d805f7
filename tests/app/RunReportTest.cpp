// The report that ends a run with -s or -k, byte by byte.

#include "app/RunReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zorvik::test {
namespace {

// The chunks line prints last although it was reported before the failure and the rejection, and
// loop.wav adds nothing to the converted count.
TEST(RunReport, CountsEveryOutcomeAndListsTheFilesNotConvertedInOrderThenThoseWithChunksNotCarried) {
  RunReport report;
  // Sizes are summed over both files, in millions of bytes: 812,450,000 read prints as 812.5 and
  // 530,100,000 written as 530.1.
  report.Converted(812'400'000, 530'049'999);
  report.Converted(50'000, 50'001);
  report.ChunksNotCarried("loop.wav", {"smpl", "cue "});
  report.Skipped();
  report.Failed("b.ncw");
  // The line feed in this name must come out as \x0A, so that the entry stays on one line.
  report.Rejected("a\nb.wav");
  EXPECT_FALSE(report.EveryFileConverted());
  std::ostringstream out;
  report.Print(out, 12.34);
  EXPECT_EQ(out.str(),
            "Converted 2, skipped 1, rejected 1, failed 1; chunks not carried from 1; "
            "read 812.5 MB, wrote 530.1 MB in 12.3 s\r\n"
            "  failed: 'b.ncw'\r\n"
            "  rejected: 'a\\x0Ab.wav'\r\n"
            "  chunks not carried: 'loop.wav': 'smpl', 'cue '\r\n");
}

// A skipped file doesn't count against the run, and with nothing to list the report is its summary
// line alone.
TEST(RunReport, ARunOfSkipsAndConversionsConvertedEveryFile) {
  RunReport report;
  report.Skipped();
  report.Converted(1, 1);
  EXPECT_TRUE(report.EveryFileConverted());
  std::ostringstream out;
  report.Print(out, 0);
  EXPECT_EQ(out.str(),
            "Converted 1, skipped 1, rejected 0, failed 0; chunks not carried from 0; "
            "read 0.0 MB, wrote 0.0 MB in 0.0 s\r\n");
}

}  // namespace
}  // namespace zorvik::test
