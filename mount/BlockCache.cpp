/*
 * A list in order of use, an index into it by key and a count of pieces per memory block change
 * together under one mutex. Find moves a hit to the front; Keep adds at the front and evicts from
 * the back through Forget, which needs the lock held by its caller.
 */
#include "mount/BlockCache.h"

#include <vector>

namespace zorvik::mount {

std::size_t PieceKeyHash::operator()(const PieceKey& key) const {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (const std::uint64_t part : {key.Device, key.Inode, key.Size, static_cast<std::uint64_t>(key.ModifyTime),
                                   static_cast<std::uint64_t>(key.ChangeTime), key.Number}) {
    h = (h ^ part) * 0x100000001b3u;
    h ^= h >> 29;
  }
  return static_cast<std::size_t>(h);
}

Piece BlockCache::Find(const PieceKey& Key) {
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(Key);
  if (found == index_.end()) return {};
  // Splicing relinks the node in place, so the iterator held in the index stays valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void BlockCache::Keep(const PieceKey& Key, Piece Data) {
  std::vector<Piece> dropped;  // freed outside the lock
  const std::lock_guard lock(mutex_);
  // A block larger than the capacity would push out every piece, its own included.
  if (Data.Memory->Bytes() > capacity_ || index_.contains(Key)) return;
  if (users_[Data.Memory.get()]++ == 0) bytes_ += Data.Memory->Bytes();
  order_.emplace_front(Key, std::move(Data));
  index_.emplace(Key, order_.begin());
  while (bytes_ > capacity_) dropped.push_back(Forget(index_.find(order_.back().first)));
}

void BlockCache::Drop(const PieceKey& Key) {
  Piece dropped;  // freed outside the lock
  const std::lock_guard lock(mutex_);
  const auto found = index_.find(Key);
  if (found != index_.end()) dropped = Forget(found);
}

Piece BlockCache::Forget(std::unordered_map<PieceKey, Order::iterator, PieceKeyHash>::iterator Found) {
  Piece piece = std::move(Found->second->second);
  const auto users = users_.find(piece.Memory.get());
  // Two pieces in a 1 MiB block count 1 MiB until the second is forgotten, so one eviction may
  // free nothing and Keep goes on.
  if (--users->second == 0) {
    bytes_ -= piece.Memory->Bytes();
    users_.erase(users);
  }
  // Found is still read here, so the index entry goes last.
  order_.erase(Found->second);
  index_.erase(Found);
  return piece;
}

std::size_t BlockCache::Bytes() {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace zorvik::mount
