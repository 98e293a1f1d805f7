#include "mount/BlockCache.h"

namespace zorvik::mount {

std::size_t BlockCache::KeyHash::operator()(const PieceKey& key) const {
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
  if (found == index_.end()) return nullptr;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->second;
}

void BlockCache::Keep(const PieceKey& Key, Piece Data) {
  const std::lock_guard lock(mutex_);
  if (Data->size() > capacity_ || index_.contains(Key)) return;
  bytes_ += Data->size();
  order_.emplace_front(Key, std::move(Data));
  index_.emplace(Key, order_.begin());
  while (bytes_ > capacity_) {
    bytes_ -= order_.back().second->size();
    index_.erase(order_.back().first);
    order_.pop_back();
  }
}

std::size_t BlockCache::Bytes() {
  const std::lock_guard lock(mutex_);
  return bytes_;
}

}  // namespace zorvik::mount
