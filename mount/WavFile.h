#pragma once
// One open WAV file of the mount: the bytes `zorvik -n2w` would write for its
// NCW file, served from the header and from decoded pieces of the frames.
// A read decodes only the pieces that hold its range, through the shared
// cache; a reader that goes on where it stopped gets the pieces ahead of it
// decoded in one go on the codec's threads.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mount/BlockCache.h"
#include "mount/DecoderPool.h"
#include "mount/WavShape.h"
#include "platform/EntryStatus.h"

namespace zorvik::mount {

// What every open WAV file shares.
struct ReadServices {
  BlockCache& Cache;
  DecoderPool& Decoders;
};

// Pieces decoded at once for a reader that goes on where it stopped.
inline constexpr std::uint64_t kPiecesAhead = 16;
// A piece is about this many bytes of WAV data: whole blocks of 512 frames.
inline constexpr std::size_t kPieceBytes = 128 * 1024;

class WavFile {
 public:
  WavFile(std::string SourcePath, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
          ReadServices Services);

  // Up to Size bytes from Offset into Buffer; fewer only at the end of the
  // file. Throws zorvik::Error (for EIO) when the source changed since the
  // open or its blocks cannot be decoded.
  std::size_t Read(std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer);

  const std::string& SourcePath() const { return path_; }

 private:
  std::uint64_t PieceCount() const;
  std::size_t PieceSize(std::uint64_t Number) const;
  // The piece, decoded with the next ones up to Last when it is not kept.
  Piece Fetch(std::uint64_t Number, std::uint64_t Last);
  // Size bytes of WAV data from Data on, decoded without the cache.
  void ReadFramesOf(std::uint64_t Data, std::size_t Size, std::uint8_t* Buffer);
  void Decode(std::uint64_t First, std::uint64_t Count, std::uint8_t* Buffer, std::size_t Size);

  const std::string path_;
  const EntryStatus version_;
  const std::shared_ptr<const WavShape> shape_;
  ReadServices services_;
  const std::uint64_t piece_frames_;
  std::mutex mutex_;          // one read of the file at a time: later ones find what it decoded
  std::uint64_t next_ = 0;    // where the last read ended
};

}  // namespace zorvik::mount
