#include "mount/WavFile.h"

#include <algorithm>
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

}  // namespace

WavFile::WavFile(std::string SourcePath, const EntryStatus& Version, std::shared_ptr<const WavShape> Shape,
                 ReadServices Services)
    : path_(std::move(SourcePath)),
      version_(Version),
      shape_(std::move(Shape)),
      services_(Services),
      piece_frames_(PieceFramesFor(shape_->FrameBytes)) {}

std::uint64_t WavFile::PieceCount() const { return (shape_->Format.frames + piece_frames_ - 1) / piece_frames_; }

std::size_t WavFile::PieceSize(std::uint64_t Number) const {
  const std::uint64_t first = Number * piece_frames_;
  return static_cast<std::size_t>(std::min(piece_frames_, shape_->Format.frames - first) * shape_->FrameBytes);
}

std::size_t WavFile::Read(std::uint64_t Offset, std::size_t Size, std::uint8_t* Buffer) {
  const std::lock_guard lock(mutex_);
  RequireVersion(path_, version_);
  const std::uint64_t total = shape_->Size();
  if (Offset >= total) return 0;
  const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(Size, total - Offset));
  const bool goingOn = Offset + kGoingOn >= next_ && Offset <= next_ + kGoingOn && next_ != 0;
  std::size_t done = 0;
  const std::size_t headerBytes = shape_->Header.size();
  if (Offset < headerBytes) {
    done = std::min(wanted, static_cast<std::size_t>(headerBytes - Offset));
    std::memcpy(Buffer, shape_->Header.data() + Offset, done);
  }
  std::vector<Piece> held;  // the pieces stay alive while the decoded ones are checked
  while (done < wanted) {
    const std::uint64_t data = Offset + done - headerBytes;
    const std::uint64_t piece = data / (piece_frames_ * shape_->FrameBytes);
    const std::uint64_t last = goingOn ? std::min(piece + kPiecesAhead, PieceCount()) - 1 : piece;
    const std::size_t within = static_cast<std::size_t>(data - piece * piece_frames_ * shape_->FrameBytes);
    const std::size_t part = std::min(wanted - done, PieceSize(piece) - within);
    try {
      held.push_back(Fetch(piece, last));
      std::memcpy(Buffer + done, held.back()->data() + within, part);
    } catch (const Error&) {
      // A damaged block fails only the reads that need it.
      ReadFramesOf(data, part, Buffer + done);
    }
    done += part;
  }
  next_ = Offset + done;
  return done;
}

Piece WavFile::Fetch(std::uint64_t Number, std::uint64_t Last) {
  if (Piece kept = services_.Cache.Find(PieceKey(version_, Number))) return kept;
  // Only the pieces up to the first one kept are decoded together.
  for (std::uint64_t p = Number + 1; p <= Last; ++p) {
    if (services_.Cache.Find(PieceKey(version_, p))) {
      Last = p - 1;
      break;
    }
  }
  const std::uint64_t first = Number * piece_frames_;
  const std::uint64_t frames = std::min((Last + 1) * piece_frames_, shape_->Format.frames) - first;
  std::vector<std::uint8_t> span(static_cast<std::size_t>(frames * shape_->FrameBytes));
  try {
    Decode(first, frames, span.data(), span.size());
  } catch (const Error&) {
    // A damaged block further ahead must not fail this read.
    if (Last == Number) throw;
    return Fetch(Number, Number);
  }
  Piece asked;
  for (std::uint64_t p = Number, at = 0; p <= Last; ++p) {
    const std::size_t size = PieceSize(p);
    auto piece = std::make_shared<const std::vector<std::uint8_t>>(span.begin() + static_cast<std::ptrdiff_t>(at),
                                                                  span.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
    if (p == Number) asked = piece;
    services_.Cache.Keep(PieceKey(version_, p), std::move(piece));
  }
  return asked;
}

void WavFile::ReadFramesOf(std::uint64_t Data, std::size_t Size, std::uint8_t* Buffer) {
  const std::uint64_t first = Data / shape_->FrameBytes;
  const std::uint64_t end = (Data + Size + shape_->FrameBytes - 1) / shape_->FrameBytes;
  std::vector<std::uint8_t> frames(static_cast<std::size_t>((end - first) * shape_->FrameBytes));
  Decode(first, end - first, frames.data(), frames.size());
  std::memcpy(Buffer, frames.data() + (Data - first * shape_->FrameBytes), Size);
}

void WavFile::Decode(std::uint64_t First, std::uint64_t Count, std::uint8_t* Buffer, std::size_t Size) {
  std::unique_ptr<NcwSource> decoder = services_.Decoders.Borrow(path_, version_);
  decoder->Read(First, Count, Buffer, Size);
  // Samples read while the file was being written are not kept.
  RequireVersion(path_, version_);
  services_.Decoders.GiveBack(path_, version_, std::move(decoder));
}

}  // namespace zorvik::mount
