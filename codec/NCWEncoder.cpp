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
#include "codec/NCWParser3.h"
#include "codec/SampleElement.h"
#include "platform/Error.h"
#include "wav/WAVParser3.h"

namespace zorvik {
namespace {

// The working storage holds five channels.
constexpr unsigned kMaxEncodeChannels = 5;
// Every offset in an NCW file is unsigned 32-bit, and so is its reader's idea
// of a file position: the whole file must stay addressable with them.
constexpr std::uint64_t kMaxNcwFileSize = std::numeric_limits<std::uint32_t>::max();
// Narrowest channel block: the header and 512 two-bit values.
constexpr std::uint64_t kMinChannelBlockSize = kNcwBlockHeaderSize + 64 * 2;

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
BlockLayout CheckedLayout(const TWavParser& wav) {
  const unsigned channels = wav.WavHeader.Channels;
  if (channels == 0 || channels > kMaxEncodeChannels) {
    throw Error("NCWPARSER.Encode: Unsupported number of channels");
  }
  const std::uint64_t blocks = (std::uint64_t{wav.SampleCount} + kNcwBlockFrames - 1) / kNcwBlockFrames;
  CheckFileSize(DataOffsetFor(blocks) + blocks * channels * kMinChannelBlockSize);
  return {channels, blocks};
}

TNCWHeader MakeHeader(const TWavParser& wav, unsigned bits, std::uint64_t blocks) {
  TNCWHeader header;  // Reserved and DataSize start at zero
  header.Signature = kNcwSignature;
  header.Channels = wav.WavHeader.Channels;
  header.BitsPerSample = static_cast<std::uint16_t>(bits);  // the body's, which Encode chose by the WAV's
  header.SampleRate = wav.WavHeader.SampleRate;
  header.SampleCount = wav.SampleCount;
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
  if constexpr (kChannels == 2 && kBytes <= 2) {
    SplitStereo<kBytes>(src, frames, raw, raw + kChannelBytes);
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

// Fills the channel buffers with the block whose first element is `first`.
// Elements beyond the array count as 0, so a short last block is padded
// with zero frames.
template <unsigned kBytes>
void GatherBlock(const SampleArray& samples, std::uint64_t first, unsigned channels, std::uint8_t* raw) {
  static constexpr auto kDeinterleave = DeinterleaveTable<kBytes>(std::make_index_sequence<kMaxEncodeChannels>{});
  const std::uint64_t wanted = std::uint64_t{kNcwBlockFrames} * channels;
  const std::uint64_t length = samples.Length();
  const std::uint64_t present = first < length ? std::min(length - first, wanted) : 0;
  if (present < wanted) std::fill_n(raw, wanted * kBytes, std::uint8_t{0});
  if (present > 0) kDeinterleave[channels - 1](samples.Data() + first * kBytes, present, raw);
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
  return kNcwBlockHeaderSize + 64 * static_cast<std::size_t>(width);
}

// The body shared by Encode8 to Encode32. The result is built aside and
// handed over at the end, so a refusal leaves the parser as it was.
template <unsigned kBytes, DeltaMinMaxFn kDeltaMinMax, PackBlockFn kPackBlock>
void EncodeBody(TNCWParser& ncw, const TWavParser& wav, const SampleArray& samples) {
  constexpr std::size_t kChannelBytes = kNcwBlockFrames * kBytes;
  const auto [channels, blocks] = CheckedLayout(wav);
  TNCWHeader header = MakeHeader(wav, 8 * kBytes, blocks);
  std::vector<std::uint32_t> offsets(blocks + 1);
  auto encoded = std::make_unique<MemoryStream>();
  // Room for every block raw, within what the file can hold: no re-copying.
  const std::uint64_t most = blocks * channels * (kNcwBlockHeaderSize + kChannelBytes);
  encoded->Reserve(static_cast<std::size_t>(std::min(most, kMaxNcwFileSize - header.DataOffset)));

  std::array<std::uint8_t, kMaxEncodeChannels * kChannelBytes> raw;
  std::array<std::uint8_t, kChannelBytes> differences;
  std::array<std::uint8_t, kNcwBlockHeaderSize + kChannelBytes> out;
  std::uint64_t offset = 0;
  for (std::uint64_t b = 0; b < blocks; ++b) {
    offsets[b] = static_cast<std::uint32_t>(offset);
    GatherBlock<kBytes>(samples, b * kNcwBlockFrames * channels, channels, raw.data());
    for (unsigned c = 0; c < channels; ++c) {
      const std::size_t size = EncodeChannelBlock<kBytes, kDeltaMinMax, kPackBlock>(raw.data() + c * kChannelBytes,
                                                                                    differences.data(), out.data());
      CheckFileSize(header.DataOffset + offset + size);
      encoded->Write(out.data(), size);  // a memory stream only fails by throwing
      offset += size;
    }
  }
  offsets[blocks] = static_cast<std::uint32_t>(offset);
  header.DataSize = static_cast<std::uint32_t>(offset);
  ncw.Header = header;
  ncw.BlockOffsets = std::move(offsets);
  ncw.EncodedData = std::move(encoded);
}

// The arithmetic lane of a sample width: a sample of 1, 2 or 4 bytes is
// its own lane; a 3-byte sample sits in the top bits of a 32-bit lane. Either
// way a lane difference wraps exactly at the sample width and compares as a
// signed number, so the loop below carries no branch, and lanes as narrow as
// the samples let the compiler do 16 or 8 of them per vector instruction.
template <unsigned kBytes>
struct DeltaLane {
  using Unsigned =
      std::conditional_t<kBytes == 1, std::uint8_t, std::conditional_t<kBytes == 2, std::uint16_t, std::uint32_t>>;
  using Signed = std::make_signed_t<Unsigned>;
  static constexpr unsigned kShift = 8 * (sizeof(Unsigned) - kBytes);
  static Unsigned Load(const std::uint8_t* p) { return static_cast<Unsigned>(LoadSample<kBytes>(p) << kShift); }
};

// Differences of consecutive samples with their extremes; the arithmetic
// shift of the extremes undoes the lane's placement (and turns the starting
// extremes into the smallest and largest value of the width).
template <unsigned kBytes>
void DeltaMinMaxT(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                  std::int32_t& Min) {
  using Lane = DeltaLane<kBytes>;
  typename Lane::Signed max = std::numeric_limits<typename Lane::Signed>::min();
  typename Lane::Signed min = std::numeric_limits<typename Lane::Signed>::max();
  const auto count = static_cast<std::size_t>(Count);
  typename Lane::Unsigned previous = Lane::Load(Src);
  for (std::size_t t = 0; t < count; ++t) {
    // Three-byte samples do not vectorise; for them, carrying the previous
    // sample halves the loads. The other widths load both, which vectorises.
    const typename Lane::Unsigned sample = Lane::Load(Src + (t + 1) * kBytes);
    const typename Lane::Unsigned before = kBytes == 3 ? previous : Lane::Load(Src + t * kBytes);
    previous = sample;
    const auto d = static_cast<typename Lane::Unsigned>(sample - before);
    max = std::max(max, static_cast<typename Lane::Signed>(d));
    min = std::min(min, static_cast<typename Lane::Signed>(d));
    StoreSample<kBytes>(Dst + t * kBytes, static_cast<std::uint32_t>(d) >> Lane::kShift);
  }
  StoreSample<kBytes>(Dst + count * kBytes, 0);
  Max = std::int32_t{max} >> Lane::kShift;
  Min = std::int32_t{min} >> Lane::kShift;
}

}  // namespace

void TNCWParser::Encode(const TWavParser& Wav) {
  switch (Wav.WavHeader.BitsPerSample) {
    case 8:
      return Encode8(Wav);
    case 16:
      return Encode16(Wav);
    case 24:
      return Encode24(Wav);
    case 32:
      return Encode32(Wav);
    default:
      return;  // not a width the format knows; the WAV reader refuses it first
  }
}

void TNCWParser::Encode8(const TWavParser& Wav) {
  EncodeBody<1, &DeltaMinMax8, &TMyBits::PackBlock8>(*this, Wav, Samples8);
}
void TNCWParser::Encode16(const TWavParser& Wav) {
  EncodeBody<2, &DeltaMinMax16, &TMyBits::PackBlock16>(*this, Wav, Samples16);
}
void TNCWParser::Encode24(const TWavParser& Wav) {
  EncodeBody<3, &DeltaMinMax24, &TMyBits::PackBlock24>(*this, Wav, Samples24);
}
void TNCWParser::Encode32(const TWavParser& Wav) {
  EncodeBody<4, &DeltaMinMax32, &TMyBits::PackBlock32>(*this, Wav, Samples32);
}

void TNCWParser::DeltaMinMax8(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                              std::int32_t& Min) {
  DeltaMinMaxT<1>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax16(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxT<2>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax24(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxT<3>(Src, Count, Dst, Max, Min);
}
void TNCWParser::DeltaMinMax32(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                               std::int32_t& Min) {
  DeltaMinMaxT<4>(Src, Count, Dst, Max, Min);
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
