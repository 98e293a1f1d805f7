// The NCW encoder: cuts the interleaved samples into blocks of 512 frames and
// codes each channel's share of a block as differences at the smallest two's-
// complement width that holds them, or as raw samples when only the full
// sample width would do. Its choices are part of the format: the same input
// always gives the same bytes.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec/BitProcess3.h"
#include "codec/BlockVerifier.h"
#include "codec/ChannelCoding.h"
#include "codec/ChunkPipeline.h"
#include "codec/Differences.h"
#include "codec/NCWParser3.h"
#include "codec/SampleElement.h"
#include "codec/Stereo24.h"
#include "platform/ByteOrder.h"
#include "platform/Error.h"
#include "platform/WorkingMemory.h"

namespace zorvik {
namespace {

// The working storage holds five channels.
constexpr unsigned kMaxEncodeChannels = 5;
// Every offset in an NCW file is unsigned 32-bit, and so is its reader's idea
// of a file position: the whole file must stay addressable with them.
constexpr std::uint64_t kMaxNcwFileSize = std::numeric_limits<std::uint32_t>::max();
// Narrowest channel block: the header and 512 two-bit values.
constexpr std::uint64_t kMinChannelBlockSize = kNcwBlockHeaderSize + PayloadBytes(2);

using DeltaMinMaxFn = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);
using PackBlockFn = void (*)(std::int32_t, std::int32_t, const std::uint8_t*, std::uint8_t*);

void CheckFileSize(std::uint64_t file_size) {
  if (file_size > kMaxNcwFileSize) throw Error("NCWPARSER.Encode: Encoded data too large for an NCW file");
}

std::uint64_t DataOffsetFor(std::uint64_t blocks) { return kNcwHeaderSize + 4 * (blocks + 1); }

struct BlockLayout {
  unsigned channels;
  std::uint64_t blocks;
};

// Refuses what the working storage or the file's 32-bit offsets cannot hold,
// before anything is changed.
BlockLayout CheckedLayout(const PcmFormat& format) {
  const unsigned channels = format.Channels;
  if (channels == 0 || channels > kMaxEncodeChannels) {
    throw Error("NCWPARSER.Encode: Unsupported number of channels");
  }
  const std::uint64_t blocks = NcwBlocksFor(format.Frames);
  CheckFileSize(DataOffsetFor(blocks) + blocks * channels * kMinChannelBlockSize);
  return {channels, blocks};
}

TNCWHeader MakeHeader(const PcmFormat& format, std::uint64_t blocks) {
  TNCWHeader header;  // Reserved and DataSize start at zero
  header.Signature = kNcwSignature;
  header.Channels = format.Channels;
  header.BitsPerSample = format.BitsPerSample;
  header.SampleRate = format.SampleRate;
  header.SampleCount = format.Frames;
  header.BlockTableOffset = kNcwHeaderSize;
  header.DataOffset = static_cast<std::uint32_t>(DataOffsetFor(blocks));
  return header;
}

// Whole frames, channel by channel: each pass reads with a fixed stride and
// writes one buffer in order, which the compiler turns into shuffles.
template <unsigned kBytes, unsigned kChannels>
void DeinterleaveFrames(const std::uint8_t* src, std::size_t frames, std::uint8_t* raw) {
  constexpr std::size_t kChannelBytes = kNcwBlockFrames * kBytes;
  for (unsigned c = 0; c < kChannels; ++c) {
    const std::uint8_t* in = src + c * kBytes;
    std::uint8_t* out = raw + c * kChannelBytes;
    for (std::size_t f = 0; f < frames; ++f) std::memcpy(out + f * kBytes, in + f * kChannels * kBytes, kBytes);
  }
}

// A stereo frame of narrow samples moves as one wider word, split into its
// halves (vector shuffles). The bytes are only moved, never read as numbers:
// the halves are taken where the host keeps the low and high bytes, so the
// left sample goes left on any host.
template <unsigned kBytes>
void SplitStereo(const std::uint8_t* src, std::size_t frames, std::uint8_t* left, std::uint8_t* right) {
  using Half = std::conditional_t<kBytes == 1, std::uint8_t, std::uint16_t>;
  using Frame = std::conditional_t<kBytes == 1, std::uint16_t, std::uint32_t>;
  constexpr unsigned kLow = std::endian::native == std::endian::little ? 0 : 8 * kBytes;
  for (std::size_t f = 0; f < frames; ++f) {
    Frame frame;
    std::memcpy(&frame, src + 2 * kBytes * f, 2 * kBytes);
    const auto l = static_cast<Half>(frame >> kLow);
    const auto r = static_cast<Half>(frame >> (8 * kBytes - kLow));
    std::memcpy(left + kBytes * f, &l, kBytes);
    std::memcpy(right + kBytes * f, &r, kBytes);
  }
}

// Deinterleaves `elements` interleaved samples of kChannels channels into
// one buffer per channel (channel c at c * 512 * kBytes); the count may end
// inside a frame. A constant channel count keeps the inner loops unrolled.
template <unsigned kBytes, unsigned kChannels>
void Deinterleave(const std::uint8_t* src, std::size_t elements, std::uint8_t* raw) {
  constexpr std::size_t kChannelBytes = kNcwBlockFrames * kBytes;
  const std::size_t frames = elements / kChannels;
  if constexpr (kChannels == 1) {
    std::memcpy(raw, src, frames * kBytes);  // one channel: the samples as they are
  } else if constexpr (kChannels == 2 && kBytes <= 2) {
    SplitStereo<kBytes>(src, frames, raw, raw + kChannelBytes);
  } else if constexpr (kChannels == 2 && kBytes == 3) {
    SplitStereo24(src, frames, raw, raw + kChannelBytes);
  } else {
    DeinterleaveFrames<kBytes, kChannels>(src, frames, raw);
  }
  for (unsigned c = 0; c < elements % kChannels; ++c) {
    std::memcpy(raw + c * kChannelBytes + frames * kBytes, src + (frames * kChannels + c) * kBytes, kBytes);
  }
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr auto DeinterleaveTable(std::index_sequence<kIndex...>) {
  return std::array{&Deinterleave<kBytes, kIndex + 1>...};
}

// Fills the channel buffers with one block from `present` interleaved
// elements; a block that ends early (the last one of a file) is padded with
// zero frames.
template <unsigned kBytes>
void GatherBlock(const std::uint8_t* samples, std::size_t present, unsigned channels, std::uint8_t* raw) {
  static constexpr auto kDeinterleave = DeinterleaveTable<kBytes>(std::make_index_sequence<kMaxEncodeChannels>{});
  if (present < std::size_t{kNcwBlockFrames} * channels) {
    std::fill_n(raw, std::size_t{kNcwBlockFrames} * channels * kBytes, std::uint8_t{0});
  }
  if (present > 0) kDeinterleave[channels - 1](samples, present, raw);
}

// Codes one channel's 512 samples into `out`: the 16-byte header, then the
// payload. Returns the channel block's size.
template <unsigned kBytes, DeltaMinMaxFn kDeltaMinMax, PackBlockFn kPackBlock>
std::size_t EncodeChannelBlock(const std::uint8_t* raw, std::uint8_t* differences, std::uint8_t* out) {
  constexpr std::int32_t kBits = 8 * kBytes;
  std::int32_t max = 0;
  std::int32_t min = 0;
  kDeltaMinMax(raw, kNcwBlockFrames - 1, differences, max, min);
  std::int32_t width = std::max(TNCWParser::BitsNeeded(min), TNCWParser::BitsNeeded(max));
  // A wrapped difference never needs more than the sample width; at that
  // width the samples themselves cost the same and need no running sum.
  const bool raw_coding = width >= kBits;
  if (raw_coding) width = kBits;
  TNCWBlockHeader header;
  TNCWParser::InitBlockHeader(header);
  header.BaseValue = LoadSignedSample<kBytes>(raw);
  header.BitWidth = static_cast<std::int16_t>(raw_coding ? -kBits : width);
  header.Encode(out);
  kPackBlock(kNcwBlockFrames, width, raw_coding ? raw : differences, out + kNcwBlockHeaderSize);
  return kNcwBlockHeaderSize + PayloadBytes(width);
}

// Codes one block of all channels from the gathered channel buffers (channel
// c at c * 512 * kBytes) into `out`, channel blocks in channel order. Returns
// the block's size.
template <unsigned kBytes>
std::size_t EncodeBlock(const std::uint8_t* raw, unsigned channels, std::uint8_t* differences, std::uint8_t* out) {
  constexpr DeltaMinMaxFn kDeltaMinMax[] = {&TNCWParser::DeltaMinMax8, &TNCWParser::DeltaMinMax16,
                                            &TNCWParser::DeltaMinMax24, &TNCWParser::DeltaMinMax32};
  constexpr PackBlockFn kPackBlock[] = {&TMyBits::PackBlock8, &TMyBits::PackBlock16, &TMyBits::PackBlock24,
                                        &TMyBits::PackBlock32};
  std::size_t size = 0;
  for (unsigned c = 0; c < channels; ++c) {
    size += EncodeChannelBlock<kBytes, kDeltaMinMax[kBytes - 1], kPackBlock[kBytes - 1]>(
        raw + c * std::size_t{kNcwBlockFrames} * kBytes, differences, out + size);
  }
  return size;
}

// What the encoder made of a file: its header and its block table.
struct EncodedLayout {
  TNCWHeader header;
  std::vector<std::uint32_t> offsets;
};

// Thrown on a worker thread when the source could not give a chunk's
// samples; the source says why once the workers have stopped.
struct SamplesMissing {};

// Encodes the blocks of a file chunk by chunk: each chunk's samples are
// fetched, deinterleaved and coded on several threads at once, and the coded
// blocks written to the sink in order, where the table records their
// offsets.
template <unsigned kBytes>
class ChunkEncoder final : public ChunkStages {
 public:
  static constexpr std::size_t kChannelBytes = kNcwBlockFrames * kBytes;

  ChunkEncoder(const BlockLayout& layout, std::uint64_t elements, SampleSource& source, Stream& sink,
               EncodedLayout& result, BlockVerifier& verifier, std::size_t chunk_blocks, unsigned slots)
      : layout_(layout), elements_(elements), source_(source), sink_(sink), result_(result), verifier_(verifier),
        chunk_blocks_(chunk_blocks), slots_(slots), memory_(slots * (RoomBytes() + OutRoom())) {
    // Worker threads then allocate nothing.
    std::uint8_t* free = memory_.Data();
    for (Slot& slot : slots_) {
      slot.room = free;
      slot.out = free + RoomBytes();
      free += RoomBytes() + OutRoom();
      slot.sizes.reserve(chunk_blocks);
    }
  }

  // Only says which samples the chunk takes: fetching them, a copy of each
  // byte, is work for the threads.
  void Read(std::size_t chunk, unsigned slot) override {
    const std::uint64_t wanted = std::uint64_t{BlocksIn(chunk)} * BlockElements();
    Slot& s = slots_[slot];
    s.first = FirstBlock(chunk) * BlockElements();
    s.present = s.first < elements_ ? static_cast<std::size_t>(std::min(elements_ - s.first, wanted)) : 0;
  }

  void Process(std::size_t chunk, unsigned slot) override {
    Slot& s = slots_[slot];
    s.samples = s.present > 0 ? source_.Samples(s.first * kBytes, s.room, s.present * kBytes) : nullptr;
    if (s.present > 0 && !s.samples) throw SamplesMissing{};
    const std::size_t blocks = BlocksIn(chunk);
    s.sizes.resize(blocks);
    std::size_t out = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
      const std::size_t first = b * BlockElements();
      const std::size_t present = first < s.present ? std::min(s.present - first, BlockElements()) : 0;
      GatherBlock<kBytes>(present > 0 ? s.samples + first * kBytes : nullptr, present, layout_.channels,
                          s.raw.data());
      s.sizes[b] = EncodeBlock<kBytes>(s.raw.data(), layout_.channels, s.differences.data(), s.out + out);
      verifier_.CheckBlock(FirstBlock(chunk) + b, s.out + out, s.sizes[b], s.raw.data());
      out += s.sizes[b];
    }
    s.out_size = out;
  }

  void Write(std::size_t chunk, unsigned slot) override {
    const Slot& s = slots_[slot];
    const std::uint64_t first = FirstBlock(chunk);
    for (std::size_t b = 0; b < s.sizes.size(); ++b) {
      result_.offsets[first + b] = static_cast<std::uint32_t>(written_);
      written_ += s.sizes[b];
      CheckFileSize(result_.header.DataOffset + written_);
    }
    if (!sink_.Write(s.out, s.out_size)) throw Error("Can't write file");
  }

  std::uint64_t Written() const { return written_; }

 private:
  struct Slot {
    std::uint8_t* room = nullptr;  // for samples the source copies
    const std::uint8_t* samples = nullptr;
    std::uint64_t first = 0;  // the chunk's first element
    std::size_t present = 0;  // elements the source holds; the rest of the chunk is zero
    std::array<std::uint8_t, kMaxEncodeChannels * kChannelBytes> raw;
    std::array<std::uint8_t, kChannelBytes> differences;
    std::uint8_t* out = nullptr;
    std::size_t out_size = 0;
    std::vector<std::size_t> sizes;  // of each block in out
  };

  std::size_t BlockElements() const { return std::size_t{kNcwBlockFrames} * layout_.channels; }
  // A chunk's samples, and the most its coded blocks take.
  std::size_t RoomBytes() const { return chunk_blocks_ * BlockElements() * kBytes; }
  std::size_t OutRoom() const { return chunk_blocks_ * layout_.channels * (kNcwBlockHeaderSize + kChannelBytes); }
  std::uint64_t FirstBlock(std::size_t chunk) const { return std::uint64_t{chunk} * chunk_blocks_; }
  std::size_t BlocksIn(std::size_t chunk) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(chunk_blocks_, layout_.blocks - FirstBlock(chunk)));
  }

  const BlockLayout layout_;
  const std::uint64_t elements_;  // samples the source holds
  SampleSource& source_;
  Stream& sink_;
  EncodedLayout& result_;
  BlockVerifier& verifier_;
  const std::size_t chunk_blocks_;
  std::vector<Slot> slots_;
  WorkingMemory memory_;  // the slots' buffers
  std::uint64_t written_ = 0;  // bytes of blocks handed to the sink
};

// Codes every block of the source into the sink, which receives the blocks
// only (the header and table go first in the file, once they are known).
template <unsigned kBytes>
EncodedLayout EncodeBlocks(const PcmFormat& format, const BlockLayout& layout, unsigned threads,
                           SampleSource& source, Stream& sink, BlockVerifier& verifier) {
  const std::size_t chunk_blocks =
      ChunkUnits(std::size_t{kNcwBlockFrames} * layout.channels * kBytes, layout.blocks, threads);
  const auto chunks = static_cast<std::size_t>((layout.blocks + chunk_blocks - 1) / chunk_blocks);
  EncodedLayout result{MakeHeader(format, layout.blocks), std::vector<std::uint32_t>(layout.blocks + 1)};
  ChunkEncoder<kBytes> encoder(layout, std::uint64_t{format.Frames} * layout.channels, source, sink, result,
                               verifier, chunk_blocks, ChunkSlots(chunks, threads));
  try {
    RunChunks(chunks, threads, encoder);
  } catch (const SamplesMissing&) {
    throw source.Unreadable();
  }
  result.offsets[layout.blocks] = static_cast<std::uint32_t>(encoder.Written());
  result.header.DataSize = static_cast<std::uint32_t>(encoder.Written());
  return result;
}

// The header and the block table, as the file starts.
std::vector<std::uint8_t> HeadBytes(const EncodedLayout& layout) {
  std::vector<std::uint8_t> head(kNcwHeaderSize + 4 * layout.offsets.size());
  layout.header.Encode(head.data());
  for (std::size_t i = 0; i < layout.offsets.size(); ++i) {
    StoreLE32(head.data() + kNcwHeaderSize + 4 * i, layout.offsets[i]);
  }
  return head;
}

// The samples of a sample array, in place; the elements beyond its length
// count as zero.
class ArraySamples final : public SampleSource {
 public:
  explicit ArraySamples(const SampleArray& samples) : samples_(samples) {}
  const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t* room, std::size_t bytes) override {
    const std::size_t size = samples_.ByteSize();
    const std::size_t at = offset < size ? static_cast<std::size_t>(offset) : size;
    if (bytes <= size - at) return samples_.Data() + at;
    std::copy_n(samples_.Data() + at, size - at, room);
    std::fill_n(room + (size - at), bytes - (size - at), std::uint8_t{0});
    return room;
  }

 private:
  const SampleArray& samples_;
};

}  // namespace

void TNCWParser::Encode(const PcmFormat& Format, SampleSource& Samples, zorvik::Stream& Target) {
  // Refusals come before anything is written.
  const BlockLayout layout = CheckedLayout(Format);
  if (!SamplesOfWidth(Format.BitsPerSample)) throw Error("NCWPARSER.Encode: Unsupported BitsPerSample");
  // The blocks go first, behind room for the header and the table, which
  // are known once the blocks are coded.
  if (!Target.Seek(DataOffsetFor(layout.blocks))) throw Error("Can't write file");
  EncodedLayout result;
  BlockVerifier verifier(Format);
  WithSampleBytes(Format.BitsPerSample, [&](auto bytes) {
    result = EncodeBlocks<bytes>(Format, layout, Threads, Samples, Target, verifier);
  });
  // The head is checked as the bytes that go into the file, against where
  // the blocks ended.
  const std::vector<std::uint8_t> head = HeadBytes(result);
  verifier.CheckHead(head.data(), head.size(), Target.Position());
  if (!Target.Seek(0) || !Target.Write(head.data(), head.size()) || !Target.Flush()) {
    throw Error("Can't write file");
  }
  Header = result.header;
  BlockOffsets = std::move(result.offsets);
}

void TNCWParser::Encode(const PcmFormat& Format) {
  const SampleArray* samples = SamplesOfWidth(Format.BitsPerSample);
  // A width the format does not know is left alone: the WAV reader refuses it first.
  if (!samples) return;
  ArraySamples source(*samples);
  auto encoded = std::make_unique<MemoryStream>();
  Encode(Format, source, *encoded);
  EncodedData = std::move(encoded);
}

void TNCWParser::DeltaMinMax8(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                              std::int32_t& Min) {
  DeltaMinMaxOf<1>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax16(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxOf<2>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax24(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxOf<3>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax32(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxOf<4>(Src, Count, Dst, Max, Min);
}

// The bits of Value in two's complement with one sign bit, at least 2:
// magnitude bits of Value (or of its complement when negative), plus one.
std::int32_t TNCWParser::BitsNeeded(std::int32_t Value) {
  const auto magnitude = static_cast<std::uint32_t>(Value ^ (Value >> 31));
  return std::max(2, 33 - std::countl_zero(magnitude));
}

void TNCWParser::InitBlockHeader(TNCWBlockHeader& BlockHeader) {
  BlockHeader.BlockSignature = kNcwBlockSignature;
  BlockHeader.MidSide = 0;
  BlockHeader.Reserved = 0;
}

}  // namespace zorvik
