#include "codec/BlockVerifier.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>

#include "codec/ChannelCoding.h"
#include "codec/NCWParser3.h"
#include "platform/ByteOrder.h"

namespace zorvik {

BlockVerifier::BlockVerifier(const PcmFormat& format)
    : channels_(format.Channels),
      bytes_(format.BitsPerSample / 8u),
      sample_rate_(format.SampleRate),
      frames_(format.Frames),
      sizes_(kVerifyEncoding ? static_cast<std::size_t>(NcwBlocksFor(format.Frames)) : 0) {}

void BlockVerifier::CheckBlock(std::uint64_t block, std::uint8_t* coded, std::size_t size, const std::uint8_t* raw) {
  if constexpr (!kVerifyEncoding) return;
  const std::size_t compared = BytesToCompare(block);
  std::array<std::uint8_t, kNcwBlockFrames * 4> decoded;
  std::size_t at = 0;
  for (unsigned c = 0; c < channels_; ++c) {
    if (CodedBlockSpoilerForTests && size - at >= kNcwBlockHeaderSize) CodedBlockSpoilerForTests(block, c, coded + at);
    const std::size_t channel_size = DecodeChannel(coded + at, size - at, c + 1 == channels_, decoded.data());
    if (channel_size == 0 || std::memcmp(decoded.data(), raw + c * kNcwBlockFrames * bytes_, compared) != 0) {
      throw EncodingMismatch("NCWPARSER: block " + std::to_string(block) + ", channel " + std::to_string(c) +
                             " differs from the source");
    }
    at += channel_size;
  }
  // Where the next block starts for the decoder: the table must say the same.
  sizes_[block] = static_cast<std::uint32_t>(at);
}

// Unpacks one channel block into 512 samples at `decoded` as the decoder
// does; returns its size, or 0 when the decoder would refuse it or read
// beyond the block. The encoder never codes mid/side, and the channels of a
// block the decoder takes for mid/side would not come out as they are, so
// such a block is refused too.
std::size_t BlockVerifier::DecodeChannel(const std::uint8_t* channel_block, std::size_t available, bool last,
                                         std::uint8_t* decoded) const {
  if (available < kNcwBlockHeaderSize) return 0;
  TNCWBlockHeader header;
  header.Decode(channel_block);
  ChannelCoding coding{};
  try {
    coding = ReadChannelCoding(header, static_cast<std::int32_t>(8 * bytes_));
  } catch (const Error&) {
    return 0;
  }
  const std::size_t size = kNcwBlockHeaderSize + PayloadBytes(coding.width);
  if (size > available || (last && coding.mid_side)) return 0;
  kUnpackOf[bytes_ - 1](kNcwBlockFrames, coding.width, channel_block + kNcwBlockHeaderSize, coding.base, decoded,
                        coding.delta);
  return size;
}

// The bytes of one channel's samples that the source holds in this block.
std::size_t BlockVerifier::BytesToCompare(std::uint64_t block) const {
  const std::uint64_t frames = std::min<std::uint64_t>(kNcwBlockFrames, frames_ - block * kNcwBlockFrames);
  return static_cast<std::size_t>(frames) * bytes_;
}

void BlockVerifier::CheckHead(const std::uint8_t* head, std::size_t size, std::uint64_t blocks_end) const {
  if constexpr (!kVerifyEncoding) return;
  const std::uint64_t entries = sizes_.size() + 1;
  const std::uint64_t data_offset = kNcwHeaderSize + 4 * entries;
  const std::uint64_t data_size = std::accumulate(sizes_.begin(), sizes_.end(), std::uint64_t{0});
  TNCWHeader header;
  if (size == data_offset) header.Decode(head);
  if (size != data_offset || header.Signature != kNcwSignature || header.Channels != channels_ ||
      header.BitsPerSample != 8 * bytes_ || header.SampleRate != sample_rate_ || header.SampleCount != frames_ ||
      header.BlockTableOffset != kNcwHeaderSize || header.DataOffset != data_offset ||
      header.DataSize != data_size || data_offset + data_size != blocks_end) {
    throw EncodingMismatch("NCWPARSER: the file header does not describe the blocks written");
  }
  std::uint64_t offset = 0;
  for (std::size_t k = 0; k < entries; ++k) {
    if (LoadLE32(head + kNcwHeaderSize + 4 * k) != offset) {
      throw EncodingMismatch("NCWPARSER: block table entry " + std::to_string(k) +
                             " does not match the blocks written");
    }
    if (k < sizes_.size()) offset += sizes_[k];
  }
}

}  // namespace zorvik
