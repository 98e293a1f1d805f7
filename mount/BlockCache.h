#pragma once
// Decoded pieces of the mounted files' WAV data, shared by every open file
// and kept within a fixed number of bytes: the least recently used piece
// goes first. A piece is known by the version of its source file (so a
// changed file never finds the old samples) and its number.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/EntryStatus.h"

namespace zorvik::mount {

using Piece = std::shared_ptr<const std::vector<std::uint8_t>>;

struct PieceKey {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::uint64_t Size = 0;
  std::int64_t ModifyTime = 0;
  std::int64_t ChangeTime = 0;
  std::uint64_t Number = 0;

  PieceKey(const EntryStatus& Version, std::uint64_t PieceNumber)
      : Device(Version.Device), Inode(Version.Inode), Size(Version.Size), ModifyTime(Version.ModifyTime),
        ChangeTime(Version.ChangeTime), Number(PieceNumber) {}
  bool operator==(const PieceKey&) const = default;
};

class BlockCache {
 public:
  explicit BlockCache(std::size_t CapacityBytes) : capacity_(CapacityBytes) {}

  // The piece, or null when it is not kept.
  Piece Find(const PieceKey& Key);
  // Keeps a piece, dropping the least recently used ones beyond the capacity.
  void Keep(const PieceKey& Key, Piece Data);

  std::size_t Capacity() const { return capacity_; }
  std::size_t Bytes();

 private:
  struct KeyHash {
    std::size_t operator()(const PieceKey& key) const;
  };
  using Order = std::list<std::pair<PieceKey, Piece>>;

  const std::size_t capacity_;
  std::mutex mutex_;
  Order order_;  // most recently used first
  std::unordered_map<PieceKey, Order::iterator, KeyHash> index_;
  std::size_t bytes_ = 0;
};

}  // namespace zorvik::mount
