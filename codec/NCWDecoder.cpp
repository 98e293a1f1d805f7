// TNCWParser: decoding the blocks of a loaded NCW file into frames, handed on
// in order to a target: the sample array, or the WAV export.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec/ChannelCoding.h"
#include "codec/ChunkPipeline.h"
#include "codec/NCWParser3.h"
#include "codec/SampleElement.h"
#include "codec/Stereo24.h"
#include "platform/Error.h"
#include "platform/WorkingMemory.h"

namespace zorvik {

// The parser's decode memory, of at least `Bytes`: kept from one decoding
// to the next, so that a file read piece by piece pays for fresh pages once
// (the first use of each page is what costs), not for every piece.
std::uint8_t* DecodeRoom(TNCWParser& Parser, std::size_t Bytes) {
  DecodeMemory& memory = Parser.decode_memory_;
  if (memory.Bytes < Bytes) {
    memory = {};  // the old block goes before the new one is taken
    memory.Block = std::make_unique<WorkingMemory>(Bytes);
    memory.Bytes = Bytes;
  }
  return memory.Block->Data();
}

namespace {

// The decoder keeps at most six channel buffers: its channel limit.
constexpr std::uint16_t kMaxChannels = 6;
// A sample array holds as many bytes as a 32-bit size states.
constexpr std::uint64_t kMaxArrayBytes = 0xFFFFFFFFu;

void CheckChannels(const TNCWHeader& header) {
  if (header.Channels == 0 || header.Channels > kMaxChannels) {
    throw Error("NCWPARSER: Unsupported number of channels (1 to 6 are supported)");
  }
}

// The bytes of the decoded samples, refused before anything is allocated
// when a sample array could not hold them.
std::size_t ArrayBytes(const TNCWHeader& header, unsigned bytesPerSample) {
  CheckChannels(header);
  const std::uint64_t size = std::uint64_t{header.Channels} * bytesPerSample * header.SampleCount;
  if (size > kMaxArrayBytes) throw Error("NCWPARSER: Sample data too large for a sample array");
  return static_cast<std::size_t>(size);
}

// Interleaves `frames` frames from one 512-sample buffer per channel. A
// constant channel count lets the compiler unroll the frame into shuffles.
template <unsigned Bytes, unsigned Channels>
void Interleave(const std::uint8_t* channels, std::uint32_t frames, std::uint8_t* out) {
  constexpr std::size_t kChannelBytes = std::size_t{kNcwBlockFrames} * Bytes;
  if constexpr (Channels == 1) {
    std::memcpy(out, channels, std::size_t{frames} * Bytes);  // one channel: the samples as they are
    return;
  }
  if constexpr (Channels == 2 && Bytes <= 2) {
    // A stereo frame of narrow samples moves as one wider word, which the
    // compiler turns into vector unpacks. The bytes are only moved, never
    // read as numbers: the halves go where the host keeps the low and high
    // bytes, so the frame is left sample, right sample on any host.
    using Half = std::conditional_t<Bytes == 1, std::uint8_t, std::uint16_t>;
    using Frame = std::conditional_t<Bytes == 1, std::uint16_t, std::uint32_t>;
    constexpr unsigned kLow = std::endian::native == std::endian::little ? 0 : 8 * Bytes;
    const std::uint8_t* right = channels + kChannelBytes;
    for (std::size_t f = 0; f < frames; ++f) {
      Half l;
      Half r;
      std::memcpy(&l, channels + Bytes * f, Bytes);
      std::memcpy(&r, right + Bytes * f, Bytes);
      const auto frame = static_cast<Frame>(Frame{l} << kLow | Frame{r} << (8 * Bytes - kLow));
      std::memcpy(out + 2 * Bytes * f, &frame, 2 * Bytes);
    }
    return;
  }
  // Three-byte samples move two to a word.
  if constexpr (Channels == 2 && Bytes == 3) return JoinStereo24(channels, channels + kChannelBytes, frames, out);
  for (std::size_t f = 0; f < frames; ++f) {
    for (unsigned c = 0; c < Channels; ++c) {
      std::memcpy(out + (f * Channels + c) * Bytes, channels + c * kChannelBytes + f * Bytes, Bytes);
    }
  }
}

using InterleaveFn = void (*)(const std::uint8_t*, std::uint32_t, std::uint8_t*);

template <unsigned Bytes, std::size_t... Index>
constexpr std::array<InterleaveFn, kMaxChannels> InterleaveTable(std::index_sequence<Index...>) {
  return {&Interleave<Bytes, Index + 1>...};
}

// Decodes the blocks of a loaded file that hold a range of its frames, chunk
// by chunk: each chunk's blocks are read, checked and unpacked on several
// threads at once, and the range's frames handed to the target in order.
// Only blocks that supply frames of the range are decoded: none past what
// SampleCount needs, and none past the end of the table, whose last entry
// marks the end and is not a block.
template <unsigned Bytes>
class ChunkDecoder final : public ChunkStages {
 public:
  static constexpr std::int32_t kSampleBits = 8 * Bytes;
  static constexpr std::size_t kChannelBytes = std::size_t{kNcwBlockFrames} * Bytes;
  static constexpr std::size_t kMostChannelBlock = kNcwBlockHeaderSize + PayloadBytes(kSampleBits);
  static constexpr auto kInterleave = InterleaveTable<Bytes>(std::make_index_sequence<kMaxChannels>{});

  // The channel count must be 1 to kMaxChannels (CheckChannels), and the
  // range [first, end) within SampleCount.
  ChunkDecoder(TNCWParser& parser, UnpackFn unpack, unsigned threads, std::uint64_t first, std::uint64_t end)
      : stream_(*parser.Stream),
        size_(stream_.Size()),
        header_(parser.Header),
        offsets_(parser.BlockOffsets),
        unpack_(unpack),
        interleave_(kInterleave[header_.Channels - 1]),
        threads_(threads),
        most_block_(header_.Channels * kMostChannelBlock),
        range_first_(first),
        range_end_(end),
        first_block_(static_cast<std::size_t>(first / kNcwBlockFrames)),
        end_block_(std::max(first_block_, UsedBlocks(end))),
        blocks_(end_block_ - first_block_),
        chunk_blocks_(ChunkUnits(kChannelBytes * header_.Channels, blocks_, threads)),
        chunks_((blocks_ + chunk_blocks_ - 1) / chunk_blocks_),
        slots_(ChunkSlots(chunks_, threads)) {
    // Worker threads then allocate nothing.
    std::uint8_t* free = DecodeRoom(parser, slots_.size() * (InputRoom() + OutRoom()));
    for (Slot& slot : slots_) {
      slot.input = free;
      slot.out = free + InputRoom();
      free += InputRoom() + OutRoom();
    }
  }

  void Run(FrameTarget& target) {
    target_ = &target;
    RunChunks(chunks_, threads_, *this);
  }

  // The frames of the range that no block supplies: the last ones, zero.
  std::uint64_t MissingFrames() const {
    const std::uint64_t supplied_end =
        std::min<std::uint64_t>(std::uint64_t{end_block_} * kNcwBlockFrames, range_end_);
    return range_end_ - std::max(range_first_, supplied_end);
  }

  // Only says where the chunk's blocks lie, by the table: from the first
  // block's start to the next block's (the table's last entry ends the last
  // block). Reading them, a copy of each byte, is work for the threads.
  void Read(std::size_t chunk, unsigned slot) override {
    Slot& s = slots_[slot];
    s.span_start = BlockStart(FirstBlock(chunk));
    const std::uint64_t end = BlockStart(EndBlock(chunk));
    s.span_bytes = end > s.span_start && end - s.span_start < InputRoom() ? static_cast<std::size_t>(end - s.span_start)
                                                                           : InputRoom();
  }

  // The blocks of a well-formed file lie in the span in order, read at once;
  // any other block is read where the table says it starts.
  // A chunk whose frames all belong to the range goes straight into the
  // target's memory where it has some: the copies and the first touches of
  // fresh pages are then spread over the threads.
  void Process(std::size_t chunk, unsigned slot) override {
    Slot& s = slots_[slot];
    Fill(s, s.span_start, s.span_bytes);
    const std::uint64_t start = std::uint64_t{FirstBlock(chunk)} * kNcwBlockFrames;
    const std::uint64_t end =
        std::min<std::uint64_t>(std::uint64_t{EndBlock(chunk)} * kNcwBlockFrames, header_.SampleCount);
    const std::size_t frame_bytes = std::size_t{header_.Channels} * Bytes;
    std::uint8_t* placed = nullptr;
    if (start >= range_first_ && end <= range_end_) {
      placed = target_->Place((start - range_first_) * frame_bytes,
                              static_cast<std::size_t>(end - start) * frame_bytes);
    }
    s.frames = placed != nullptr ? placed : s.out;
    std::uint8_t* out = s.frames;
    for (std::size_t k = FirstBlock(chunk); k < EndBlock(chunk); ++k) {
      const BlockInfo block = ReadBlock(k, s);
      DecodeBlock(block, s, out);
      out += std::size_t{block.frames} * frame_bytes;
    }
    s.out_bytes = static_cast<std::size_t>(out - s.frames);
  }

  // The chunk's whole blocks, less the frames outside the range.
  void Write(std::size_t chunk, unsigned slot) override {
    const Slot& s = slots_[slot];
    const std::size_t frame_bytes = std::size_t{header_.Channels} * Bytes;
    const std::uint64_t start = std::uint64_t{FirstBlock(chunk)} * kNcwBlockFrames;
    const std::uint64_t from = std::max(start, range_first_);
    const std::uint64_t to = std::min(start + s.out_bytes / frame_bytes, range_end_);
    if (to > from) {
      target_->Take(s.frames + (from - start) * frame_bytes, static_cast<std::size_t>(to - from) * frame_bytes);
    }
  }

 private:
  struct ChannelInfo {
    ChannelCoding coding;
    const std::uint8_t* payload;  // in the slot's input
  };
  struct BlockInfo {
    std::uint32_t frames;
    bool mid_side;
    std::array<ChannelInfo, kMaxChannels> channels;
  };
  struct Slot {
    std::uint64_t span_start = 0;  // where the chunk's blocks lie
    std::size_t span_bytes = 0;
    std::uint8_t* input = nullptr;          // file bytes as read
    std::uint64_t input_start = 0;          // where in the file they come from
    std::size_t input_bytes = 0;
    std::array<std::uint8_t, kMaxChannels * kChannelBytes> samples;  // one buffer per channel
    std::uint8_t* out = nullptr;  // room for the chunk's frames
    std::uint8_t* frames = nullptr;  // where they are: out, or the target's memory
    std::size_t out_bytes = 0;
  };

  // The blocks up to the one that holds frame end - 1, as far as the table has them.
  std::size_t UsedBlocks(std::uint64_t end) const {
    const std::size_t table_blocks = offsets_.empty() ? 0 : offsets_.size() - 1;
    const std::uint64_t needed = (end + kNcwBlockFrames - 1) / kNcwBlockFrames;
    return static_cast<std::size_t>(std::min<std::uint64_t>(table_blocks, needed));
  }
  std::size_t FirstBlock(std::size_t chunk) const { return first_block_ + chunk * chunk_blocks_; }
  std::size_t EndBlock(std::size_t chunk) const { return std::min(end_block_, FirstBlock(chunk) + chunk_blocks_); }
  std::uint64_t BlockStart(std::size_t k) const { return std::uint64_t{header_.DataOffset} + offsets_[k]; }
  // The most a chunk's blocks take, and its frames.
  std::size_t InputRoom() const { return chunk_blocks_ * most_block_; }
  std::size_t OutRoom() const { return chunk_blocks_ * kChannelBytes * header_.Channels; }

  void Fill(Slot& s, std::uint64_t start, std::size_t bytes) {
    s.input_start = start;
    s.input_bytes = start < size_ ? stream_.ReadAt(start, s.input, bytes) : 0;
  }

  // Reads all channel blocks of block k: where the input holds them, or
  // else read whole from the block's start, so that its channel blocks lie
  // in the input together.
  BlockInfo ReadBlock(std::size_t k, Slot& s) {
    const std::uint64_t start = BlockStart(k);
    if (start >= size_) throw Error("NCWPARSER.Decode: Block beyond the end of the file");
    BlockInfo block{};
    block.frames = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(kNcwBlockFrames, header_.SampleCount - std::uint64_t{k} * kNcwBlockFrames));
    const bool held = start >= s.input_start && start - s.input_start < s.input_bytes;
    if (!held || !ParseBlock(start, s, block)) {
      Fill(s, start, InputRoom());
      // Bytes the file did not give would be stale ones of an earlier block.
      if (!ParseBlock(start, s, block)) throw Error("NCWPARSER.Decode: File ends inside a block");
    }
    return block;
  }

  // False when a part of the block lies beyond the input. The block is mid/
  // side coded when the last channel block's flag says so.
  bool ParseBlock(std::uint64_t at, const Slot& s, BlockInfo& block) const {
    TNCWBlockHeader header;
    for (std::size_t c = 0; c < header_.Channels; ++c) {
      const std::uint8_t* bytes = InInput(s, at, kNcwBlockHeaderSize);
      if (!bytes) return false;
      header.Decode(bytes);
      const ChannelCoding coding = ReadChannelCoding(header, kSampleBits);
      const std::uint8_t* payload = InInput(s, at, PayloadBytes(coding.width));
      if (!payload) return false;
      block.channels[c] = {coding, payload};
    }
    block.mid_side = block.channels[header_.Channels - 1].coding.mid_side;
    // Mid/side stores two samples per frame.
    if (block.mid_side && header_.Channels != 2) {
      throw Error("NCWPARSER.Decode: Mid/side block in a file without two channels");
    }
    return true;
  }

  // The `count` bytes at `at` in the input, which moves past them; null
  // where the input does not hold them all.
  static const std::uint8_t* InInput(const Slot& s, std::uint64_t& at, std::size_t count) {
    const std::uint64_t from = at - s.input_start;
    if (at < s.input_start || from > s.input_bytes || count > s.input_bytes - from) return nullptr;
    at += count;
    return s.input + from;
  }

  void DecodeBlock(const BlockInfo& block, Slot& s, std::uint8_t* out) {
    for (std::size_t c = 0; c < header_.Channels; ++c) {
      const ChannelInfo& channel = block.channels[c];
      const ChannelCoding& coding = channel.coding;
      unpack_(kNcwBlockFrames, coding.width, channel.payload, coding.base, s.samples.data() + c * kChannelBytes,
              coding.delta);
    }
    if (block.mid_side) {
      StoreMidSide(s.samples.data(), block.frames, out);
    } else {
      interleave_(s.samples.data(), block.frames, out);
    }
  }

  static void StoreMidSide(const std::uint8_t* mid, std::uint32_t frames, std::uint8_t* out) {
    const std::uint8_t* side = mid + kChannelBytes;
    // Storing keeps the low bytes, which wraps the sums at the sample width.
    for (std::uint32_t p = 0; p < frames; ++p, out += 2 * Bytes) {
      const std::uint32_t m = LoadSample<Bytes>(mid + p * Bytes);
      const std::uint32_t s = LoadSample<Bytes>(side + p * Bytes);
      StoreSample<Bytes>(out, m + s);
      StoreSample<Bytes>(out + Bytes, m - s);
    }
  }

  const zorvik::Stream& stream_;
  const std::uint64_t size_;
  const TNCWHeader& header_;
  const std::vector<std::uint32_t>& offsets_;
  UnpackFn unpack_;
  InterleaveFn interleave_;
  const unsigned threads_;
  const std::size_t most_block_;  // the largest block: a header and raw samples per channel
  FrameTarget* target_ = nullptr;
  const std::uint64_t range_first_;  // the frames asked for
  const std::uint64_t range_end_;
  const std::size_t first_block_;  // the blocks that hold them
  const std::size_t end_block_;
  const std::size_t blocks_;
  const std::size_t chunk_blocks_;
  const std::size_t chunks_;
  std::vector<Slot> slots_;  // their buffers lie in the parser's decode memory
};

// Hands on the frames that no block supplies.
void TakeZeros(FrameTarget& target, std::uint64_t bytes) {
  static constexpr std::array<std::uint8_t, 64 * 1024> kZeros{};
  for (std::uint64_t done = 0; done < bytes; done += kZeros.size()) {
    target.Take(kZeros.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kZeros.size(), bytes - done)));
  }
}

template <unsigned Bytes>
void DecodeFrames(TNCWParser& parser, FrameTarget& target, std::uint64_t first, std::uint64_t count) {
  parser.RequireLoaded();
  CheckChannels(parser.Header);
  if (first > parser.Header.SampleCount || count > parser.Header.SampleCount - first) {
    throw Error("NCWPARSER.Decode: Frames beyond the end of the file");
  }
  ChunkDecoder<Bytes> decoder(parser, kUnpackOf[Bytes - 1], parser.Threads, first, first + count);
  decoder.Run(target);
  TakeZeros(target, decoder.MissingFrames() * parser.Header.Channels * Bytes);
}

// Fills the sample array from its start; the stale samples of an earlier
// file are all overwritten.
class ArrayTarget final : public FrameTarget {
 public:
  explicit ArrayTarget(SampleArray& samples) : samples_(samples) {}
  void Take(const std::uint8_t* frames, std::size_t bytes) override {
    if (frames != samples_.Data() + filled_) std::memcpy(samples_.Data() + filled_, frames, bytes);
    filled_ += bytes;
  }
  std::uint8_t* Place(std::uint64_t offset, std::size_t) override { return samples_.Data() + offset; }

 private:
  SampleArray& samples_;
  std::size_t filled_ = 0;
};

template <unsigned Bytes>
void DecodeInto(TNCWParser& parser, SampleArray& out) {
  parser.RequireLoaded();
  out.SetLength(ArrayBytes(parser.Header, Bytes) / Bytes);
  try {
    ArrayTarget target(out);
    DecodeFrames<Bytes>(parser, target, 0, parser.Header.SampleCount);
  } catch (...) {
    // A refused file leaves no half-decoded samples that could be saved.
    out.SetLength(0);
    throw;
  }
}

}  // namespace

void TNCWParser::Decode(FrameTarget& Frames) { Decode(Frames, 0, Header.SampleCount); }

void TNCWParser::Decode(FrameTarget& Frames, std::uint64_t FirstFrame, std::uint64_t FrameCount) {
  const bool known = WithSampleBytes(Header.BitsPerSample, [&](auto bytes) {
    DecodeFrames<bytes>(*this, Frames, FirstFrame, FrameCount);
  });
  if (!known) throw Error("NCWPARSER.Decode: Unsupported BitsPerSample");
}

void TNCWParser::Decode() {
  WithSampleBytes(Header.BitsPerSample, [&](auto bytes) { DecodeInto<bytes>(*this, *SamplesOfWidth(8 * bytes)); });
  // Unsupported widths are reported when the samples are saved.
}

void TNCWParser::Decode8() { DecodeInto<1>(*this, Samples8); }
void TNCWParser::Decode16() { DecodeInto<2>(*this, Samples16); }
void TNCWParser::Decode24() { DecodeInto<3>(*this, Samples24); }
void TNCWParser::Decode32() { DecodeInto<4>(*this, Samples32); }

void TNCWParser::RequireLoaded() const {
  if (!Stream) throw Error("NCWPARSER.Decode: No file loaded");
}

void TNCWParser::CheckDecodable() const {
  RequireLoaded();
  CheckChannels(Header);
}

}  // namespace zorvik
