#include "mount/BlockCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace zorvik::mount {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

class FixedMemory final : public PieceMemory {
 public:
  explicit FixedMemory(std::size_t Bytes) : bytes_(Bytes), data_(Bytes) {}
  std::size_t Bytes() const override { return bytes_; }
  const std::uint8_t* At(std::size_t Offset) const { return data_.data() + Offset; }

 private:
  std::size_t bytes_;
  std::vector<std::uint8_t> data_;
};

PieceKey Key(std::uint64_t Inode, std::uint64_t Number) {
  EntryStatus version;
  version.Inode = Inode;
  return PieceKey(version, Number);
}

// Keeps the Count pieces of one span of SpanBytes, file Inode, from First on.
void KeepSpan(BlockCache& cache, std::uint64_t Inode, std::uint64_t First, std::uint64_t Count, std::size_t SpanBytes) {
  auto memory = std::make_shared<FixedMemory>(SpanBytes);
  const std::size_t piece = SpanBytes / Count;
  for (std::uint64_t i = 0; i < Count; ++i) cache.Keep(Key(Inode, First + i), {memory, memory->At(i * piece), piece});
}

TEST(BlockCacheTest, ASpanCountsInFullUntilItsLastPieceGoes) {
  BlockCache cache(64 * kMiB);
  KeepSpan(cache, 1, 0, 4, 8 * kMiB);
  EXPECT_EQ(cache.Bytes(), 8 * kMiB);
  const Piece second = cache.Find(Key(1, 1));
  ASSERT_TRUE(second);
  EXPECT_EQ(second.Size, 2 * kMiB);
  for (std::uint64_t number : {0, 1, 2}) cache.Drop(Key(1, number));
  EXPECT_EQ(cache.Bytes(), 8 * kMiB);
  EXPECT_FALSE(cache.Find(Key(1, 0)));
  cache.Drop(Key(1, 3));
  EXPECT_EQ(cache.Bytes(), 0u);
  cache.Drop(Key(1, 3));  // no longer kept: nothing happens
  EXPECT_EQ(cache.Bytes(), 0u);
  // A piece still held by a reader stays readable after the cache let it go.
  EXPECT_EQ(second.Data[0], 0);
}

TEST(BlockCacheTest, EvictsLeastRecentlyUsedPiecesUntilTheirMemoryFits) {
  BlockCache cache(10 * kMiB);
  KeepSpan(cache, 1, 0, 2, 4 * kMiB);
  KeepSpan(cache, 2, 0, 2, 4 * kMiB);
  ASSERT_TRUE(cache.Find(Key(1, 0)));  // span 1 used last, but for one piece
  KeepSpan(cache, 3, 0, 2, 4 * kMiB);
  // Span 1's piece not used went first, but its memory still counted while
  // the other was kept, so span 2 went whole as well.
  EXPECT_FALSE(cache.Find(Key(1, 1)));
  EXPECT_FALSE(cache.Find(Key(2, 0)));
  EXPECT_FALSE(cache.Find(Key(2, 1)));
  EXPECT_TRUE(cache.Find(Key(1, 0)));
  EXPECT_TRUE(cache.Find(Key(3, 1)));
  EXPECT_LE(cache.Bytes(), cache.Capacity());
  EXPECT_EQ(cache.Bytes(), 8 * kMiB);
}

TEST(BlockCacheTest, MemoryLargerThanTheCacheIsNotKept) {
  BlockCache cache(2 * kMiB);
  KeepSpan(cache, 1, 0, 4, 4 * kMiB);
  EXPECT_FALSE(cache.Find(Key(1, 0)));
  EXPECT_EQ(cache.Bytes(), 0u);
}

}  // namespace
}  // namespace zorvik::mount
