#pragma once
// Decoded pieces of the mounted files' WAV data, shared by every open file
// and kept within a fixed number of bytes: the least recently used piece
// goes first. A piece is known by the version of its source file (so a
// changed file never finds the old samples) and its number. The pieces
// decoded together share one block of memory, which counts in full while
// any of them is kept.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/EntryStatus.h"

namespace zorvik::mount {

// Memory that holds the decoded bytes of one or more pieces.
struct PieceMemory {
  virtual ~PieceMemory() = default;
  virtual std::size_t Bytes() const = 0;
};

// The decoded bytes of a piece, within the memory that holds them.
struct Piece {
  std::shared_ptr<const PieceMemory> Memory;
  const std::uint8_t* Data = nullptr;
  std::size_t Size = 0;

  explicit operator bool() const { return Memory != nullptr; }
};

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

struct PieceKeyHash {
  std::size_t operator()(const PieceKey& key) const;
};

class BlockCache {
 public:
  explicit BlockCache(std::size_t CapacityBytes) : capacity_(CapacityBytes) {}

  // The piece, or an empty one when it is not kept.
  Piece Find(const PieceKey& Key);
  // Keeps a piece, dropping the least recently used ones while their
  // memory exceeds the capacity.
  void Keep(const PieceKey& Key, Piece Data);
  // Forgets a piece, if it is kept.
  void Drop(const PieceKey& Key);

  std::size_t Capacity() const { return capacity_; }
  std::size_t Bytes();

 private:
  using Order = std::list<std::pair<PieceKey, Piece>>;

  // Forgets a piece; its memory no longer counts once no piece kept uses it.
  // Returns the piece, to be freed outside the lock.
  Piece Forget(std::unordered_map<PieceKey, Order::iterator, PieceKeyHash>::iterator Found);

  const std::size_t capacity_;
  std::mutex mutex_;
  Order order_;  // most recently used first
  std::unordered_map<PieceKey, Order::iterator, PieceKeyHash> index_;
  std::unordered_map<const PieceMemory*, std::size_t> users_;  // pieces kept in each memory
  std::size_t bytes_ = 0;  // of the memory of the pieces kept
};

}  // namespace zorvik::mount
