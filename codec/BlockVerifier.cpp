#include "codec/BlockVerifier.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>
#include <string>

#include "codec/BitProcess3.h"
#include "codec/NCWParser3.h"
#include "platform/ByteOrder.h"

namespace zorvik {

namespace {

using UnpackFn = void (*)(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                          std::uint8_t* Dst, bool Delta);

// The decoder's unpacker of each sample width, by its bytes less one.
constexpr std::array<UnpackFn, 4> kUnpackOf = {&TMyBits::UnpackBlock8, &TMyBits::UnpackBlock16,
                                               &TMyBits::UnpackBlock24, &TMyBits::UnpackBlock32};

std::uint64_t BlocksFor(std::uint32_t frames) { return (std::uint64_t{frames} + kNcwBlockFrames - 1) / kNcwBlockFrames; }

}  // namespace

BlockVerifier::BlockVerifier(const PcmFormat& format)
    : channels_(format.Channels),
      bytes_(format.BitsPerSample / 8u),
      sample_rate_(format.SampleRate),
      frames_(format.Frames),
      sizes_(kVerifyEncoding ? static_cast<std::size_t>(BlocksFor(format.Frames)) : 0) {}

void BlockVerifier::CheckBlock(std::uint64_t block, std::uint8_t* coded, std::size_t size, const std::uint8_t* raw) {
  if constexpr (!kVerifyEncoding) return;
  const std::size_t compared = BytesToCompare(block);
  std::array<std::uint8_t, kNcwBlockFrames * 4> decoded;
  std::size_t at = 0;
  for (unsigned c = 0; c < channels_; ++c) {
    if (CodedBlockSpoilerForTests && size - at >= kNcwBlockHeaderSize) CodedBlockSpoilerForTests(block, c, coded + at);
    const std::size_t channel_size = DecodeChannel(coded + at, size - at, decoded.data());
    if (channel_size == 0 || std::memcmp(decoded.data(), raw + c * kNcwBlockFrames * bytes_, compared) != 0) {
      throw EncodingMismatch("NCWPARSER: block " + std::to_string(block) + ", channel " + std::to_string(c) +
                             " differs from the source");
    }
    at += channel_size;
  }
  // Where the next block starts for the decoder: the table must say the same.
  sizes_[block] = static_cast<std::uint32_t>(at);
}

// Unpacks one channel block into 512 samples at `decoded`; returns its size,
// or 0 when it is not one of the codings the encoder writes (differences at
// 2 to N-1 bits or raw samples of N bits, never mid/side) or does not fit.
std::size_t BlockVerifier::DecodeChannel(const std::uint8_t* channel_block, std::size_t available,
                                         std::uint8_t* decoded) const {
  if (available < kNcwBlockHeaderSize) return 0;
  TNCWBlockHeader header;
  header.Decode(channel_block);
  const auto bits = static_cast<std::int32_t>(8 * bytes_);
  const bool delta = header.BitWidth >= 2 && header.BitWidth < bits;
  if ((!delta && header.BitWidth != -bits) || header.MidSide != 0) return 0;
  const std::int32_t width = delta ? header.BitWidth : bits;
  const std::size_t size = kNcwBlockHeaderSize + 64 * static_cast<std::size_t>(width);
  if (size > available) return 0;
  kUnpackOf[bytes_ - 1](kNcwBlockFrames, width, channel_block + kNcwBlockHeaderSize, header.BaseValue, decoded, delta);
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
