#include "mount/DecoderPool.h"

#include "platform/Error.h"

namespace zorvik::mount {

void RequireVersion(const std::string& Path, const EntryStatus& Version) {
  EntryStatus now;
  std::error_code reason;
  if (!StatEntry(Path, now, reason) || !now.SameVersion(Version)) throw Error("the file changed while it was open");
}

std::unique_ptr<NcwSource> DecoderPool::Borrow(const std::string& Path, const EntryStatus& Version) {
  {
    const std::lock_guard lock(mutex_);
    for (auto it = idle_.begin(); it != idle_.end(); ++it) {
      if (it->Path == Path && it->Version.SameVersion(Version)) {
        std::unique_ptr<NcwSource> decoder = std::move(it->Decoder);
        idle_.erase(it);
        return decoder;
      }
    }
  }
  auto decoder = std::make_unique<NcwSource>(Path);
  // The descriptor is of the file the version describes only when the name
  // still leads to it after the open.
  RequireVersion(Path, Version);
  return decoder;
}

void DecoderPool::GiveBack(const std::string& Path, const EntryStatus& Version, std::unique_ptr<NcwSource> Decoder) {
  std::unique_ptr<NcwSource> closed;  // closed outside the lock
  const std::lock_guard lock(mutex_);
  idle_.push_front({Path, Version, std::move(Decoder)});
  if (idle_.size() > max_idle_) {
    closed = std::move(idle_.back().Decoder);
    idle_.pop_back();
  }
}

}  // namespace zorvik::mount
