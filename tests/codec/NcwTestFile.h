#pragma once
// Hand-built NCW files for the container and decoder tests: a header, a block
// offset table and channel blocks laid out as the writer lays them, built in
// memory without the encoder so that the reader is checked on its own; and
// samples from memory for the encoder.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/NCWParser3.h"
#include "platform/ByteOrder.h"
#include "platform/Stream.h"

namespace zorvik::test {

struct ChannelBlockLayout {
  std::int32_t BaseValue = 0;
  std::int16_t BitWidth = 0;
  std::int16_t MidSide = 0;
  std::vector<std::uint8_t> Payload{};  // written as given
  std::array<std::uint8_t, 4> Signature = kNcwBlockSignature;
};

// One block: a channel block per channel, channel 0 first.
using BlockLayout = std::vector<ChannelBlockLayout>;

struct NcwFileLayout {
  std::uint8_t SignatureByte4 = 0x31;
  std::uint16_t Channels = 1;
  std::uint16_t BitsPerSample = 16;
  std::uint32_t SampleRate = 44100;
  std::uint32_t SampleCount = 0;
  std::vector<BlockLayout> Blocks{};
};

// Header offsets of the fields the tests patch.
inline constexpr std::size_t kChannelsAt = 8;
inline constexpr std::size_t kSampleCountAt = 16;
inline constexpr std::size_t kBlockTableOffsetAt = 20;
inline constexpr std::size_t kDataOffsetAt = 24;

inline std::vector<std::uint8_t> BuildNcw(const NcwFileLayout& layout) {
  std::vector<std::uint8_t> data;
  std::vector<std::uint32_t> offsets;
  for (const BlockLayout& block : layout.Blocks) {
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    for (const ChannelBlockLayout& channel : block) {
      TNCWBlockHeader header;
      header.BlockSignature = channel.Signature;
      header.BaseValue = channel.BaseValue;
      header.BitWidth = channel.BitWidth;
      header.MidSide = channel.MidSide;
      std::uint8_t raw[kNcwBlockHeaderSize];
      header.Encode(raw);
      data.insert(data.end(), raw, raw + sizeof raw);
      data.insert(data.end(), channel.Payload.begin(), channel.Payload.end());
    }
  }
  offsets.push_back(static_cast<std::uint32_t>(data.size()));

  TNCWHeader header;
  header.Signature = kNcwSignature;
  header.Signature[4] = layout.SignatureByte4;
  header.Channels = layout.Channels;
  header.BitsPerSample = layout.BitsPerSample;
  header.SampleRate = layout.SampleRate;
  header.SampleCount = layout.SampleCount;
  header.BlockTableOffset = kNcwHeaderSize;
  header.DataOffset = static_cast<std::uint32_t>(kNcwHeaderSize + 4 * offsets.size());
  header.DataSize = static_cast<std::uint32_t>(data.size());

  std::vector<std::uint8_t> file(kNcwHeaderSize + 4 * offsets.size());
  header.Encode(file.data());
  for (std::size_t i = 0; i < offsets.size(); ++i) StoreLE32(file.data() + kNcwHeaderSize + 4 * i, offsets[i]);
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// A raw payload: 512 samples of the given byte width, little-endian; the
// samples not given are zero.
inline std::vector<std::uint8_t> RawPayload(unsigned bytes, const std::vector<std::uint32_t>& samples) {
  std::vector<std::uint8_t> payload(std::size_t{kNcwBlockFrames} * bytes);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    for (unsigned b = 0; b < bytes; ++b) payload[i * bytes + b] = static_cast<std::uint8_t>(samples[i] >> (8 * b));
  }
  return payload;
}

// A delta payload: 512 values of Width bits, least significant bit first;
// the values not given are zero.
inline std::vector<std::uint8_t> DeltaPayload(unsigned width, const std::vector<std::int32_t>& deltas) {
  std::vector<std::uint8_t> payload(std::size_t{64} * width);
  std::size_t bit = 0;
  for (std::int32_t delta : deltas) {
    for (unsigned b = 0; b < width; ++b, ++bit) {
      if ((static_cast<std::uint32_t>(delta) >> b) & 1u) payload[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }
  }
  return payload;
}

// Frames for seventeen and a half chunks of the smallest size (64 KiB of
// samples): enough for a conversion to be shared among threads, with a short
// last chunk and a short last block.
inline std::uint32_t SeveralChunks(unsigned bytes, unsigned channels) {
  const std::uint32_t chunk_blocks = std::max(1u, 65536u / (512u * bytes * channels));
  return chunk_blocks * 512 * 35 / 2 + 17;
}

// Hands out samples where the encoder asks for them, copied as a file reader
// would; asking for more than there are fails.
class CopiedSamples final : public SampleSource {
 public:
  explicit CopiedSamples(const std::vector<std::uint8_t>& samples) : samples_(samples) {}
  const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t* room, std::size_t bytes) override {
    if (offset > samples_.size() || bytes > samples_.size() - offset) return nullptr;
    std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(offset), bytes, room);
    return room;
  }

 private:
  const std::vector<std::uint8_t>& samples_;
};

inline void LoadBytes(TNCWParser& parser, std::vector<std::uint8_t> bytes) {
  parser.LoadFromStream(std::make_unique<MemoryStream>(std::move(bytes)));
}

}  // namespace zorvik::test
