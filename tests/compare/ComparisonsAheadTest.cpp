// The comparisons of a tree on worker threads: their outcomes reach the
// caller in the order of the files whatever the number of workers, none
// among them included, and what a comparison throws reaches the caller with
// its file's outcome.

#include "compare/ComparisonsAhead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace zorvik::test {
namespace {

class InOrder : public ::testing::TestWithParam<unsigned> {};

TEST_P(InOrder, OutcomesComeInTheOrderOfTheFilesAndErrorsWithTheirFile) {
  constexpr std::size_t kFiles = 300;
  std::atomic<std::size_t> compared{0};
  {
    ComparisonsAhead comparisons(
        kFiles,
        [&](std::size_t i) {
          ++compared;
          if (i % 97 == 5) throw std::runtime_error("file " + std::to_string(i));
          return FileOutcome{std::to_string(i), i % 2 == 0, i % 3 == 0};
        },
        GetParam());
    for (std::size_t i = 0; i < kFiles; ++i) {
      if (i % 97 == 5) {
        EXPECT_THROW(
            try { comparisons.TakeNext(); } catch (const std::runtime_error& error) {
              EXPECT_EQ(std::string(error.what()), "file " + std::to_string(i));
              throw;
            },
            std::runtime_error);
        continue;
      }
      const FileOutcome outcome = comparisons.TakeNext();
      EXPECT_EQ(outcome.Line, std::to_string(i));
      EXPECT_EQ(outcome.Matched, i % 2 == 0);
      EXPECT_EQ(outcome.Keep, i % 3 == 0);
    }
  }
  EXPECT_EQ(compared, kFiles);
}

INSTANTIATE_TEST_SUITE_P(Workers, InOrder, ::testing::Values(0u, 1u, 4u, 8u));

// The caller may stop taking at any point: the workers end, and they never
// ran far ahead of it.
TEST(ComparisonsAhead, OutcomesNotTakenAreDropped) {
  std::atomic<std::size_t> compared{0};
  {
    ComparisonsAhead comparisons(
        1000, [&](std::size_t i) { return ++compared, FileOutcome{std::to_string(i)}; }, 4);
    EXPECT_EQ(comparisons.TakeNext().Line, "0");
  }
  EXPECT_LT(compared, 1000u);
}

}  // namespace
}  // namespace zorvik::test
