#pragma once
// Proof of what the encoder writes. Every coded block is decoded again with
// the decoder's own unpackers, on the thread that coded it, and compared with
// the samples it was coded from before it is written; the file's header and
// block table are checked against the blocks before they are written. A file
// that fails either check is refused, so the encoder never hands on an NCW
// file that would not decode to its source.
//
// ZORVIK_VERIFY (a build option, on unless a benchmark turns it off to
// measure the cost) switches the checks on.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/EncodingMismatch.h"
#include "codec/Pcm.h"

namespace zorvik {

inline constexpr bool kVerifyEncoding = ZORVIK_VERIFY;

// A seam for tests alone: when set, it is handed each coded channel block
// just before it is checked, and may spoil it as a faulty encoder would.
// Nothing in the program sets it.
using ChannelBlockSpoiler = void (*)(std::uint64_t block, unsigned channel, std::uint8_t* channel_block);
inline ChannelBlockSpoiler CodedBlockSpoilerForTests = nullptr;

class BlockVerifier {
 public:
  // The source's format: 1 to 5 channels of 8, 16, 24 or 32 bits.
  explicit BlockVerifier(const PcmFormat& format);

  // Block `block` (from 0), coded into `size` bytes at `coded` from the
  // channel buffers at `raw` (512 samples each, channel c after c * 512).
  // Only the frames of the source count: the rest pads the last block. Any
  // thread may check a block, each block once. Throws EncodingMismatch
  // naming the first channel that differs.
  void CheckBlock(std::uint64_t block, std::uint8_t* coded, std::size_t size, const std::uint8_t* raw);

  // The header and block table about to be written at the start of the
  // file, once every block is checked, and the file position where the
  // blocks ended. Throws EncodingMismatch when they do not describe the
  // source and the blocks as checked.
  void CheckHead(const std::uint8_t* head, std::size_t size, std::uint64_t blocks_end) const;

 private:
  std::size_t DecodeChannel(const std::uint8_t* channel_block, std::size_t available, bool last,
                            std::uint8_t* decoded) const;
  std::size_t BytesToCompare(std::uint64_t block) const;

  unsigned channels_;
  unsigned bytes_;
  std::uint32_t sample_rate_;
  std::uint32_t frames_;
  std::vector<std::uint32_t> sizes_;  // of each block, as the decoder reads it
};

}  // namespace zorvik
