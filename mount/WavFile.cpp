#include "mount/WavFile.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "codec/NCWFormat.h"
#include "platform/Error.h"

namespace zorvik::mount {

namespace {

std::uint64_t PieceFramesFor(std::uint32_t frameBytes) {
  const std::uint64_t blocks = kPieceBytes / (std::uint64_t{kNcwBlockFrames} * std::max<std::uint32_t>(frameBytes, 1));
  return std::max<std::uint64_t>(blocks, 1) * kNcwBlockFrames;
}

// Within this distance of where the last read ended a read counts as going
// on: the kernel's read-ahead may hand in neighbouring ranges out of order.
constexpr std::uint64_t kGoingOn = 1024 * 1024;

// The memory of the pieces decoded together. Blocks of this size or more
// would each be mapped afresh and fault in page by page; the last few freed
// are kept for the next spans instead.
constexpr std::size_t kReusedBytes = 1024 * 1024;
constexpr std::size_t kReusedKept = 2;

class SpanMemory final : public PieceMemory {
 public:
  static std::shared_ptr<SpanMemory> Take(std::size_t Size) {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = Size;
    if (Size >= kReusedBytes) Free().TakeFitting(Size, bytes, capacity);
    if (!bytes) bytes = std::make_unique_for_overwrite<std::uint8_t[]>(Size);
    return std::make_shared<SpanMemory>(std::move(bytes), capacity);
  }

  SpanMemory(std::unique_ptr<std::uint8_t[]> Bytes, std::size_t Capacity)
      : bytes_(std::move(Bytes)), capacity_(Capacity) {}
  ~SpanMemory() override {
    if (capacity_ >= kReusedBytes) Free().GiveBack(std::move(bytes_), capacity_);
  }
  std::size_t Bytes() const override { return capacity_; }
  std::uint8_t* Data() const { return bytes_.get(); }

 private:
  // Blocks freed, for reuse. Never destroyed: memory may go after main.
  class FreeBlocks {
   public:
    // A block of at least Size bytes and at most twice that, if one is kept.
    void TakeFitting(std::size_t Size, std::unique_ptr<std::uint8_t[]>& Bytes, std::size_t& Capacity) {
      const std::lock_guard lock(mutex_);
      for (auto it = kept_.begin(); it != kept_.end(); ++it) {
        if (it->second >= Size && it->second / 2 <= Size) {
          Bytes = std::move(it->first);
          Capacity = it->second;
          kept_.erase(it);
          return;
        }
      }
    }
    void GiveBack(std::unique_ptr<std::uint8_t[]> Bytes, std::size_t Capacity) {
      std::unique_ptr<std::uint8_t[]> freed;  // freed outside the lock
      const std::lock_guard lock(mutex_);
      kept_.emplace_back(std::move(Bytes), Capacity);
      if (kept_.size() > kReusedKept) {
        freed = std::move(kept_.front().first);
        kept_.erase(kept_.begin());
      }
    }

   private:
    std::mutex mutex_;
    std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> kept_;
  };
  static FreeBlocks& Free() {
    static FreeBlocks* blocks = new FreeBlocks;
    return *blocks;
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
  const std::size_t capacity_;
};

bool Finished(const std::shared_future<void>& work) {
  return !work.valid() || work.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

PieceSource::PieceSource(std::string Path, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
                         ReadServices Services)
    : path_(std::move(Path)),
      version_(Version),
      shape_(std::move(Shape)),
      services_(Services),
      frames_(PieceFramesFor(shape_->FrameBytes)) {}

std::uint64_t PieceSource::Count() const { return (shape_->Format.frames + frames_ - 1) / frames_; }

std::size_t PieceSource::SizeOf(std::uint64_t Number) const {
  const std::uint64_t first = Number * frames_;
  return static_cast<std::size_t>(std::min(frames_, shape_->Format.frames - first) * shape_->FrameBytes);
}

Piece PieceSource::DecodeSpan(std::uint64_t First, std::uint64_t Last) const {
  const std::uint64_t first = First * frames_;
  const std::uint64_t frames = std::min((Last + 1) * frames_, shape_->Format.frames) - first;
  // The pieces are decoded in place: each is a part of the span's memory.
  const std::size_t bytes = static_cast<std::size_t>(frames * shape_->FrameBytes);
  const std::shared_ptr<SpanMemory> memory = SpanMemory::Take(bytes);
  Decode(first, frames, memory->Data(), bytes);
  Piece asked;
  for (std::uint64_t p = First, at = 0; p <= Last; ++p) {
    const Piece piece{memory, memory->Data() + at, SizeOf(p)};
    at += piece.Size;
    if (p == First) asked = piece;
    services_.Cache.Keep(PieceKey(version_, p), piece);
  }
  return asked;
}

std::uint64_t PieceSource::SpanLimit(std::uint64_t Pieces) const {
  // A span must fit the cache a few times over, or its pieces are not kept.
  return std::clamp<std::uint64_t>(services_.Cache.Capacity() / (4 * Bytes()), 1, Pieces);
}

void PieceSource::DecodeBytes(std::uint64_t Data, std::size_t Size, std::uint8_t* Buffer) const {
  const std::uint64_t first = Data / shape_->FrameBytes;
  const std::uint64_t end = (Data + Size + shape_->FrameBytes - 1) / shape_->FrameBytes;
  std::vector<std::uint8_t> frames(static_cast<std::size_t>((end - first) * shape_->FrameBytes));
  Decode(first, end - first, frames.data(), frames.size());
  std::memcpy(Buffer, frames.data() + (Data - first * shape_->FrameBytes), Size);
}

void PieceSource::Decode(std::uint64_t First, std::uint64_t Count, std::uint8_t* Buffer, std::size_t Size) const {
  std::unique_ptr<NcwSource> decoder = services_.Decoders.Borrow(path_, version_);
  decoder->Read(First, Count, Buffer, Size);
  // Samples read while the file was being written are not kept.
  RequireVersion(path_, version_);
  services_.Decoders.GiveBack(path_, version_, std::move(decoder));
}

WavFile::WavFile(std::string SourcePath, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
                 ReadServices Services)
    : pieces_(std::make_shared<const PieceSource>(std::move(SourcePath), Version, std::move(Shape), Services)) {}

std::size_t WavFile::Read(std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer) {
  const WavShape& shape = pieces_->Shape();
  const std::size_t headerBytes = shape.Header.size();
  std::vector<Slice> slices;
  const std::size_t done = Plan(Offset, Size, slices);
  if (Offset < headerBytes) std::memcpy(Buffer, shape.Header.data() + Offset, std::min(done, headerBytes - Offset));
  // The copies run outside the lock: the requests the kernel sends at once
  // copy their pieces side by side.
  for (const Slice& slice : slices) {
    if (slice.Data) {
      std::memcpy(Buffer + slice.At, slice.Data.Data + slice.Within, slice.Size);
    } else {
      pieces_->DecodeBytes(Offset + slice.At - headerBytes, slice.Size, Buffer + slice.At);
    }
  }
  return done;
}

std::size_t WavFile::Plan(std::uint64_t Offset, std::size_t Size, std::vector<Slice>& Slices) {
  const std::lock_guard lock(mutex_);
  pieces_->RequireUnchanged();
  const WavShape& shape = pieces_->Shape();
  const std::uint64_t total = shape.Size();
  if (Offset >= total) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(Size, total - Offset));
  const bool goingOn = Offset + kGoingOn >= next_ && Offset <= next_ + kGoingOn && next_ != 0;
  if (!goingOn) ahead_span_ = kPiecesTogether;
  const std::size_t headerBytes = shape.Header.size();
  std::size_t done = Offset < headerBytes ? std::min(wanted, static_cast<std::size_t>(headerBytes - Offset)) : 0;
  std::uint64_t piece = 0;
  while (done < wanted) {
    const std::uint64_t data = Offset + done - headerBytes;
    piece = data / pieces_->Bytes();
    const std::uint64_t last =
        goingOn ? std::min(piece + pieces_->SpanLimit(kPiecesTogether), pieces_->Count()) - 1 : piece;
    const std::size_t within = static_cast<std::size_t>(data - piece * pieces_->Bytes());
    const std::size_t part = std::min(wanted - done, pieces_->SizeOf(piece) - within);
    Piece found;
    try {
      found = Fetch(piece, last);
    } catch (const Error&) {
      // A damaged block fails only the reads that need it: without a piece,
      // the slice is decoded as exactly its bytes.
    }
    Slices.push_back({std::move(found), within, part, done});
    done += part;
  }
  if (goingOn && Offset + done > headerBytes) {
    DecodeAhead(piece);
    const std::uint64_t behind = kGoingOn / pieces_->Bytes() + 1;
    if (piece >= behind) pieces_->Drop(piece - behind);
  }
  next_ = Offset + done;
  return done;
}

Piece WavFile::Fetch(std::uint64_t Number, std::uint64_t Last) {
  if (Piece kept = pieces_->Find(Number)) return kept;
  // The work ahead may be decoding it.
  if (Number >= ahead_first_ && Number <= ahead_last_ && ahead_.valid()) {
    ahead_.wait();
    if (Piece kept = pieces_->Find(Number)) return kept;
  }
  // Only the pieces up to the first one kept are decoded together.
  for (std::uint64_t p = Number + 1; p <= Last; ++p) {
    if (pieces_->Find(p)) {
      Last = p - 1;
      break;
    }
  }
  try {
    return pieces_->DecodeSpan(Number, Last);
  } catch (const Error&) {
    // A damaged block further ahead must not fail this read.
    if (Last == Number) throw;
    return pieces_->DecodeSpan(Number, Number);
  }
}

void WavFile::DecodeAhead(std::uint64_t Number) {
  if (!Finished(ahead_)) return;
  std::uint64_t first = Number + 1;
  const std::uint64_t span = pieces_->SpanLimit(ahead_span_);
  const std::uint64_t end = std::min(Number + 1 + span, pieces_->Count());
  while (first < end && pieces_->Find(first)) ++first;
  if (first >= end) return;
  const std::uint64_t last = std::min(first + span, pieces_->Count()) - 1;
  ahead_span_ = std::min(2 * ahead_span_, kPiecesAhead);
  auto work = std::make_shared<std::packaged_task<void()>>([pieces = pieces_, first, last] {
    try {
      pieces->DecodeSpan(first, last);
    } catch (const Error&) {
      // The read that needs the pieces decodes them itself and reports why not.
    }
  });
  ahead_ = work->get_future().share();
  ahead_first_ = first;
  ahead_last_ = last;
  pieces_->Ahead().Post([work] { (*work)(); });
}

}  // namespace zorvik::mount
