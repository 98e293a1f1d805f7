// The chunk pipeline: reads and writes in chunk order whatever the threads
// do, and the first failure in chunk order is the one reported.

#include "codec/ChunkPipeline.h"

#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

namespace zorvik::test {
namespace {

enum class Stage { kRead, kProcess, kWrite };

struct Failure {
  Stage stage;
  std::size_t chunk;
};

// Records the order of reads and writes; each Process does a little work
// that takes longer for even chunks, so threads overtake one another.
class RecordingStages final : public ChunkStages {
 public:
  explicit RecordingStages(std::vector<Failure> failures = {}) : failures_(std::move(failures)) {}

  void Read(std::size_t chunk, unsigned slot) override {
    reads.push_back(chunk);  // one at a time by contract
    FailIfAsked(Stage::kRead, chunk);
    slot_chunk_[slot] = chunk;
  }
  void Process(std::size_t chunk, unsigned slot) override {
    EXPECT_EQ(slot_chunk_[slot], chunk);  // the slot's buffers belong to its chunk
    volatile std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < (chunk % 2 == 0 ? 200000u : 1000u); ++i) sum = sum + i;
    FailIfAsked(Stage::kProcess, chunk);
  }
  void Write(std::size_t chunk, unsigned slot) override {
    EXPECT_EQ(slot_chunk_[slot], chunk);
    writes.push_back(chunk);
    FailIfAsked(Stage::kWrite, chunk);
  }

  std::vector<std::size_t> reads;
  std::vector<std::size_t> writes;

 private:
  void FailIfAsked(Stage stage, std::size_t chunk) const {
    for (const Failure& f : failures_) {
      if (f.stage == stage && f.chunk == chunk) throw std::runtime_error("chunk " + std::to_string(chunk));
    }
  }

  std::vector<Failure> failures_;
  std::size_t slot_chunk_[64] = {};
};

std::vector<std::size_t> UpTo(std::size_t n) {
  std::vector<std::size_t> v(n);
  std::iota(v.begin(), v.end(), std::size_t{0});
  return v;
}

class ChunkPipelineThreads : public ::testing::TestWithParam<unsigned> {};

TEST_P(ChunkPipelineThreads, ReadsAndWritesEveryChunkInOrder) {
  for (const std::size_t chunks : {0u, 1u, 2u, 7u, 100u}) {
    RecordingStages stages;
    RunChunks(chunks, GetParam(), stages);
    EXPECT_EQ(stages.reads, UpTo(chunks)) << chunks << " chunks";
    EXPECT_EQ(stages.writes, UpTo(chunks)) << chunks << " chunks";
  }
}

struct FailureCase {
  std::vector<Failure> failures;
  std::string reported;
  std::size_t written;  // chunks written before the run stopped
};

TEST_P(ChunkPipelineThreads, ReportsTheFirstFailureInChunkOrderAndWritesNothingAfterIt) {
  const FailureCase cases[] = {
      {{{Stage::kRead, 0}}, "chunk 0", 0},
      {{{Stage::kRead, 9}}, "chunk 9", 9},
      {{{Stage::kProcess, 4}}, "chunk 4", 4},
      {{{Stage::kWrite, 6}}, "chunk 6", 7},  // the failing write was attempted
      // A later chunk that fails first in time does not hide an earlier one.
      {{{Stage::kProcess, 12}, {Stage::kProcess, 3}}, "chunk 3", 3},
      {{{Stage::kRead, 8}, {Stage::kWrite, 5}}, "chunk 5", 6},
      {{{Stage::kProcess, 2}, {Stage::kRead, 2}}, "chunk 2", 2},
  };
  for (const FailureCase& c : cases) {
    RecordingStages stages(c.failures);
    std::string reported = "(none)";
    try {
      RunChunks(20, GetParam(), stages);
    } catch (const std::runtime_error& e) {
      reported = e.what();
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(stages.writes, UpTo(c.written)) << c.reported;
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ChunkPipelineThreads, ::testing::Values(1u, 3u, 8u, 0u));

TEST(ChunkPipeline, SlotsAndChunkSizesStayWithinTheirBounds) {
  EXPECT_EQ(ChunkSlots(0, 4), 1u);
  EXPECT_EQ(ChunkSlots(2, 4), 2u);
  EXPECT_EQ(ChunkSlots(100, 4), 4u);
  EXPECT_GE(ChunkSlots(100, 0), 1u);
  // A unit larger than a chunk still makes chunks of one unit.
  EXPECT_EQ(ChunkUnits(std::size_t{1} << 30, 10, 4), 1u);
  // A short job still gets chunks of a useful size, a long one bounded chunks.
  EXPECT_EQ(ChunkUnits(2048, 3, 8), 32u);
  EXPECT_EQ(ChunkUnits(2048, 1000000, 8), 512u);
}

}  // namespace
}  // namespace zorvik::test
