#pragma once
// The open NCW files of the mount. A decoder holds a file's block table (4
// bytes for each 512 frames), so an open WAV file does not keep one: a read
// borrows a decoder of its source and gives it back. Decoders in use are at
// most one per thread that serves reads; of the idle ones a fixed number is
// kept, the least recently used closed first.

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "mount/NcwSource.h"
#include "platform/EntryStatus.h"

namespace zorvik::mount {

class DecoderPool {
 public:
  explicit DecoderPool(std::size_t MaxIdle) : max_idle_(MaxIdle) {}

  // A decoder of the file at Path in the version given: an idle one, or one
  // opened now. Throws zorvik::Error when it cannot be opened, and when the
  // file at Path is no longer that version.
  std::unique_ptr<NcwSource> Borrow(const std::string& Path, const EntryStatus& Version);
  void GiveBack(const std::string& Path, const EntryStatus& Version, std::unique_ptr<NcwSource> Decoder);

 private:
  struct Idle {
    std::string Path;
    EntryStatus Version;
    std::unique_ptr<NcwSource> Decoder;
  };

  const std::size_t max_idle_;
  std::mutex mutex_;
  std::list<Idle> idle_;  // most recently given back first
};

// Throws zorvik::Error "changed while open" unless the file at Path is still
// the version given.
void RequireVersion(const std::string& Path, const EntryStatus& Version);

}  // namespace zorvik::mount
