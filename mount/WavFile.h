#pragma once
// One open WAV file of the mount: the bytes `zorvik -n2w` would write for its
// NCW file, served from the header and from decoded pieces of the frames.
// A read decodes only the pieces that hold its range, through the shared
// cache; for a reader that goes on where it stopped, the pieces ahead of it
// are decoded in the background (ReadAhead), in spans that the codec
// spreads over its threads.

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mount/BlockCache.h"
#include "mount/DecoderPool.h"
#include "mount/ReadAhead.h"
#include "mount/WavShape.h"
#include "platform/EntryStatus.h"

namespace zorvik::mount {

// What every open WAV file shares.
struct ReadServices {
  BlockCache& Cache;
  DecoderPool& Decoders;
  ReadAhead& Ahead;
};

// Pieces decoded together for a reader that goes on where it stopped: in
// its read when it finds none ready, and ahead of it in the background,
// twice as many each time up to kPiecesAhead while it keeps going on.
inline constexpr std::uint64_t kPiecesTogether = 16;
inline constexpr std::uint64_t kPiecesAhead = 64;
// A piece is about this many bytes of WAV data: whole blocks of 512 frames.
inline constexpr std::size_t kPieceBytes = 128 * 1024;

// The pieces of one version of a source file: what a read and the work
// ahead of it both decode from (the latter may outlive the open file).
class PieceSource {
 public:
  PieceSource(std::string Path, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
              ReadServices Services);

  std::uint64_t Count() const;
  std::size_t Bytes() const { return static_cast<std::size_t>(frames_ * shape_->FrameBytes); }
  std::size_t SizeOf(std::uint64_t Number) const;
  Piece Find(std::uint64_t Number) const { return services_.Cache.Find(PieceKey(version_, Number)); }
  void Drop(std::uint64_t Number) const { services_.Cache.Drop(PieceKey(version_, Number)); }
  // Decodes pieces First to Last, keeps them and returns the first. Throws
  // zorvik::Error when a block cannot be decoded or the file changed.
  Piece DecodeSpan(std::uint64_t First, std::uint64_t Last) const;
  // Pieces, at most, that fit the cache as one span.
  std::uint64_t SpanLimit(std::uint64_t Pieces) const;
  // Size bytes of WAV data from Data on, decoded without the cache.
  void DecodeBytes(std::uint64_t Data, std::size_t Size, std::uint8_t* Buffer) const;
  void RequireUnchanged() const { RequireVersion(path_, version_); }
  ReadAhead& Ahead() const { return services_.Ahead; }
  const WavShape& Shape() const { return *shape_; }

 private:
  void Decode(std::uint64_t First, std::uint64_t Count, std::uint8_t* Buffer, std::size_t Size) const;

  const std::string path_;
  const EntryStatus version_;
  const std::shared_ptr<const WavShape> shape_;
  const ReadServices services_;
  const std::uint64_t frames_;  // of a piece
};

class WavFile {
 public:
  WavFile(std::string SourcePath, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
          ReadServices Services);

  // Up to Size bytes from Offset into Buffer; fewer only at the end of the
  // file. Throws zorvik::Error (for EIO) when the source changed since the
  // open or its blocks cannot be decoded.
  std::size_t Read(std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer);

 private:
  // A part of a read: Size bytes of a piece from Within on, for the read's
  // byte At. Without the piece (its blocks could not be decoded together),
  // the bytes are decoded on their own.
  struct Slice {
    Piece Data;
    std::size_t Within;
    std::size_t Size;
    std::size_t At;
  };
  // Finds or decodes the pieces of a read and starts the work ahead, one
  // read at a time; the bytes read.
  std::size_t Plan(std::uint64_t Offset, std::size_t Size, std::vector<Slice>& Slices);
  // The piece, decoded with the next ones up to Last when it is not kept.
  Piece Fetch(std::uint64_t Number, std::uint64_t Last);
  // Has the pieces after Number decoded in the background, unless they are
  // kept or on their way.
  void DecodeAhead(std::uint64_t Number);

  const std::shared_ptr<const PieceSource> pieces_;
  std::mutex mutex_;        // one plan at a time: later reads find what the first decoded
  std::uint64_t next_ = 0;  // where the last read ended
  // The span being decoded ahead, its first and last piece.
  std::shared_future<void> ahead_;
  std::uint64_t ahead_first_ = 0;
  std::uint64_t ahead_last_ = 0;
  std::uint64_t ahead_span_ = kPiecesTogether;  // pieces of the next span ahead
};

}  // namespace zorvik::mount
