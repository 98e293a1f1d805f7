/*
 * Carries a stream's reads and writes over to JavaScript calls, in pieces those calls can take.
 * Small reads are served from one window shared by the reading threads, large ones go straight to
 * the file. Small adjoining writes are gathered in memory, so a failure may show only in a later
 * Write or in Flush.
 */
#include "PageStreams.h"

#include <algorithm>
#include <cstring>

namespace {

// JavaScript calls take 32-bit counts: larger transfers go in pieces.
constexpr std::size_t kPiece = std::size_t{1} << 30;

}  // namespace

// library.js. Positions travel as doubles, which hold every file offset the
// browser's files can have (below 2^53) exactly.
extern "C" {
std::int32_t zorvik_web_read(int source, double position, void* dst, std::int32_t count);
std::int32_t zorvik_web_write(int output, double position, const void* src, std::int32_t count);
void zorvik_web_progress(int source, double bytes_read);
}

namespace zorvik {

std::size_t PickedFile::ReadAt(std::uint64_t position, void* dst, std::size_t count) const {
  if (position >= size_) return 0;
  count = static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - position));
  std::size_t done = 0;
  if (count >= kWindowBytes) {
    done = ReadFile(position, dst, count);
  } else {
    // The lock is held through the refill, so a thread waiting here may find its bytes already
    // loaded.
    const std::lock_guard lock(window_mutex_);
    const bool inside = position >= window_start_ && position + count <= window_start_ + window_.size();
    if (!inside) {
      window_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size_ - position)));
      // Trims the window to the bytes that arrived, so a short read never passes zero filling off
      // as file data.
      window_.resize(ReadFile(position, window_.data(), window_.size()));
      window_start_ = position;
    }
    done = static_cast<std::size_t>(std::min<std::uint64_t>(count, window_start_ + window_.size() - position));
    std::memcpy(dst, window_.data() + (position - window_start_), done);
  }
  // Counts the bytes handed to callers, not those loaded into the window.
  zorvik_web_progress(source_, static_cast<double>(read_ += done));
  return done;
}

std::size_t PickedFile::ReadFile(std::uint64_t position, void* dst, std::size_t count) const {
  std::size_t done = 0;
  while (done < count) {
    const auto piece = static_cast<std::int32_t>(std::min(count - done, kPiece));
    const std::int32_t got =
        zorvik_web_read(source_, static_cast<double>(position + done), static_cast<char*>(dst) + done, piece);
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

bool OutputFile::Write(const void* src, std::size_t count) {
  const bool follows = !gathered_.empty() && position_ == gathered_start_ + gathered_.size();
  // Sending first keeps the file's write order: with bytes 0 to 99 gathered, a write at 40 does
  // not follow 100, so the old bytes go out before it.
  if (!follows || gathered_.size() + count > kGatherBytes) Send();
  if (failed_) return false;
  if (count >= kGatherBytes) {
    WriteFile(position_, src, count);
  } else {
    if (gathered_.empty()) gathered_start_ = position_;
    const auto* bytes = static_cast<const std::uint8_t*>(src);
    gathered_.insert(gathered_.end(), bytes, bytes + count);
  }
  position_ += count;
  // Going back to rewrite a header leaves the size unchanged.
  size_ = std::max(size_, position_);
  return !failed_;
}

bool OutputFile::Flush() {
  Send();
  return !failed_;
}

void OutputFile::Send() {
  if (!gathered_.empty()) WriteFile(gathered_start_, gathered_.data(), gathered_.size());
  gathered_.clear();
}

void OutputFile::WriteFile(std::uint64_t position, const void* src, std::size_t count) {
  std::size_t done = 0;
  while (!failed_ && done < count) {
    const auto piece = static_cast<std::int32_t>(std::min(count - done, kPiece));
    const std::int32_t put =
        zorvik_web_write(output_, static_cast<double>(position + done), static_cast<const char*>(src) + done, piece);
    // A short write is final, whereas ReadFile asks again after a short read.
    if (put != piece) failed_ = true;
    done += static_cast<std::size_t>(std::max(put, 0));
  }
}

bool OutputFile::Seek(std::uint64_t position) {
  // Gathered bytes stay put here; the next Write compares positions and sends them if needed.
  position_ = position;
  return true;
}

}  // namespace zorvik
