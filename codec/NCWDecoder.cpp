// TNCWParser: decoding the blocks of a loaded NCW file into one interleaved
// sample array, and exporting that array as a WAV file.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "codec/BitProcess3.h"
#include "codec/NCWParser3.h"
#include "codec/SampleElement.h"
#include "platform/Error.h"
#include "wav/WAVParser3.h"

namespace zorvik {

namespace {

// The decoder keeps at most six channel buffers: its channel limit.
constexpr std::uint16_t kMaxChannels = 6;
// The RIFF size of the largest (68-byte) WAV header is DataSize + 60 and must
// fit in 32 bits.
constexpr std::uint64_t kMaxWavDataSize = 0xFFFFFFFFu - 60u;
constexpr std::uint32_t kWavChunkSize = 1024;

using UnpackFn = void (*)(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                          std::uint8_t* Dst, bool Delta);

// The sample bytes of the WAV file these samples make. Refused before anything
// is allocated or written when the header could not describe them.
std::uint32_t WavDataSize(const TNCWHeader& header, unsigned bytesPerSample) {
  if (header.Channels == 0 || header.Channels > kMaxChannels) {
    throw Error("NCWPARSER: Unsupported number of channels (1 to 6 are supported)");
  }
  const std::uint64_t size = std::uint64_t{header.Channels} * bytesPerSample * header.SampleCount;
  if (size > kMaxWavDataSize) throw Error("NCWPARSER: Sample data too large for a WAV file");
  return static_cast<std::uint32_t>(size);
}

// Payload width in bits of a channel block; the payload buffer holds 512
// samples of the file's width, so nothing wider is accepted.
std::int32_t PayloadWidth(std::int16_t bitWidth, std::int32_t sampleBits) {
  if (bitWidth > sampleBits) throw Error("NCWPARSER.Decode: Block bit width exceeds BitsPerSample");
  if (bitWidth < 0 && bitWidth != -sampleBits) {
    throw Error("NCWPARSER.Decode: Raw block width differs from BitsPerSample");
  }
  return bitWidth > 0 ? bitWidth : sampleBits;
}

// Interleaves `frames` frames from one 512-sample buffer per channel. A
// constant channel count lets the compiler unroll the frame into shuffles.
template <unsigned Bytes, unsigned Channels>
void Interleave(const std::uint8_t* channels, std::uint32_t frames, std::uint8_t* out) {
  constexpr std::size_t kChannelBytes = std::size_t{kNcwBlockFrames} * Bytes;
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

// Decodes the blocks of a loaded file, one at a time, in working storage
// allocated once: a 512-sample buffer per channel and one payload buffer.
template <unsigned Bytes>
class BlockDecoder {
 public:
  static constexpr std::int32_t kSampleBits = 8 * Bytes;
  static constexpr std::size_t kChannelBytes = std::size_t{kNcwBlockFrames} * Bytes;
  static constexpr auto kInterleave = InterleaveTable<Bytes>(std::make_index_sequence<kMaxChannels>{});

  // The channel count must be 1 to kMaxChannels (WavDataSize checks it).
  BlockDecoder(TNCWParser& parser, UnpackFn unpack)
      : stream_(*parser.Stream),
        header_(parser.Header),
        offsets_(parser.BlockOffsets),
        unpack_(unpack),
        interleave_(kInterleave[header_.Channels - 1]),
        channels_(header_.Channels * kChannelBytes),
        payload_(std::size_t{kSampleBits} * 64) {}

  // Writes up to SampleCount frames to out, from its start, and returns how
  // many the blocks supplied. The table's last entry marks the end and is not
  // a block.
  std::uint32_t Run(std::uint8_t* out) {
    const std::size_t blocks = offsets_.empty() ? 0 : offsets_.size() - 1;
    std::uint32_t frames = 0;
    for (std::size_t k = 0; k < blocks && frames < header_.SampleCount; ++k) {
      const bool midSide = ReadBlock(offsets_[k]);
      const std::uint32_t count = std::min(kNcwBlockFrames, header_.SampleCount - frames);
      out = midSide ? StoreMidSide(out, count) : StorePlain(out, count);
      frames += count;
    }
    return frames;
  }

 private:
  // Reads all channel blocks of one block; true when it is mid/side coded,
  // which only the last channel block's flag decides.
  bool ReadBlock(std::uint32_t offset) {
    const std::uint64_t start = std::uint64_t{header_.DataOffset} + offset;
    if (start >= stream_.Size() || !stream_.Seek(start)) {
      throw Error("NCWPARSER.Decode: Block beyond the end of the file");
    }
    for (std::size_t c = 0; c < header_.Channels; ++c) ReadChannelBlock(channels_.data() + c * kChannelBytes);
    if (block_header_.MidSide != 1) return false;
    // Mid/side stores two samples per frame.
    if (header_.Channels != 2) throw Error("NCWPARSER.Decode: Mid/side block in a file without two channels");
    return true;
  }

  void ReadChannelBlock(std::uint8_t* dst) {
    std::uint8_t raw[kNcwBlockHeaderSize];
    ReadExact(raw, sizeof raw);
    block_header_.Decode(raw);
    const std::int32_t width = PayloadWidth(block_header_.BitWidth, kSampleBits);
    ReadExact(payload_.data(), std::size_t{64} * static_cast<std::size_t>(width));
    unpack_(kNcwBlockFrames, width, payload_.data(), block_header_.BaseValue, dst, block_header_.BitWidth > 0);
  }

  // A short read would leave stale bytes of the previous block in the buffers.
  void ReadExact(std::uint8_t* dst, std::size_t count) {
    if (stream_.Read(dst, count) != count) throw Error("NCWPARSER.Decode: File ends inside a block");
  }

  std::uint8_t* StorePlain(std::uint8_t* out, std::uint32_t frames) const {
    interleave_(channels_.data(), frames, out);
    return out + std::size_t{frames} * header_.Channels * Bytes;
  }

  std::uint8_t* StoreMidSide(std::uint8_t* out, std::uint32_t frames) const {
    const std::uint8_t* mid = channels_.data();
    const std::uint8_t* side = mid + kChannelBytes;
    // Storing keeps the low bytes, which wraps the sums at the sample width.
    for (std::uint32_t p = 0; p < frames; ++p, out += 2 * Bytes) {
      const std::uint32_t m = LoadSample<Bytes>(mid + p * Bytes);
      const std::uint32_t s = LoadSample<Bytes>(side + p * Bytes);
      StoreSample<Bytes>(out, m + s);
      StoreSample<Bytes>(out + Bytes, m - s);
    }
    return out;
  }

  zorvik::Stream& stream_;
  const TNCWHeader& header_;
  const std::vector<std::uint32_t>& offsets_;
  UnpackFn unpack_;
  InterleaveFn interleave_;
  std::vector<std::uint8_t> channels_;
  std::vector<std::uint8_t> payload_;
  TNCWBlockHeader block_header_;
};

template <unsigned Bytes>
void DecodeInto(TNCWParser& parser, SampleArray& out, UnpackFn unpack) {
  if (!parser.Stream) throw Error("NCWPARSER.Decode: No file loaded");
  const std::uint32_t size = WavDataSize(parser.Header, Bytes);
  BlockDecoder<Bytes> decoder(parser, unpack);
  // Only the frames that no block supplies are zeroed, after the blocks:
  // writing the whole array twice would cost as much as decoding it.
  try {
    out.SetLengthForOverwrite(size / Bytes);
  } catch (const std::bad_alloc&) {
    throw Error("NCWPARSER.Decode: Not enough memory for the samples");
  }
  try {
    const std::size_t supplied = std::size_t{decoder.Run(out.Data())} * parser.Header.Channels * Bytes;
    std::fill(out.Data() + supplied, out.Data() + out.ByteSize(), std::uint8_t{0});
  } catch (...) {
    // A refused file leaves no half-decoded samples that could be saved.
    out.SetLength(0);
    throw;
  }
}

void SetWavFormat(TWavParser& wav, const TNCWHeader& header, std::uint16_t formatTag, std::uint32_t dataSize) {
  WavHeaderRecord& format = wav.WavHeader;
  format.FormatTag = formatTag;
  format.Channels = header.Channels;
  format.SampleRate = header.SampleRate;
  format.BitsPerSample = header.BitsPerSample;
  format.BlockAlign = static_cast<std::uint16_t>(header.Channels * header.BitsPerSample / 8);
  format.AvgBytesPerSec = format.BlockAlign * header.SampleRate;
  if (formatTag == kWaveFormatExtensible) {
    format.ValidBitsPerSample = header.BitsPerSample;
    format.ChannelMask = 0;
    format.SubFormat = PcmSubFormat;
  }
  wav.DataSize = dataSize;
  wav.SampleCount = header.SampleCount;
}

// Everything is checked before the output is created, so a refused export
// leaves no file that holds only a header.
void ExportWav(const TNCWParser& parser, const std::string& fileName, std::uint16_t formatTag) {
  const SampleArray* samples = parser.SamplesOfWidth(parser.Header.BitsPerSample);
  if (!samples) throw Error("NCWPARSER.SaveToWav: Unsupported BitsPerSample");
  const std::uint32_t dataSize = WavDataSize(parser.Header, samples->ElementSize());
  if (samples->ByteSize() != dataSize) throw Error("NCWPARSER.SaveToWav: Samples not decoded");

  TWavParser wav;
  SetWavFormat(wav, parser.Header, formatTag, dataSize);
  if (!wav.CreateWavFile(fileName)) {
    throw Error("NCWPARSER.SaveToWav: Can't create WAV file (" + wav.ErrorMessage + ")");
  }
  const std::uint8_t* data = samples->Data();
  bool written = true;
  // 64-bit, so that stepping past a DataSize near 4 GiB cannot wrap around.
  for (std::uint64_t done = 0; written && done < dataSize; done += kWavChunkSize) {
    const std::uint64_t count = std::min<std::uint64_t>(kWavChunkSize, dataSize - done);
    written = wav.WriteData(data + done, static_cast<std::int32_t>(count));
  }
  // The close also reports a failed write of the buffered rest (full disk).
  if (!written || !wav.CloseFile()) {
    throw Error("NCWPARSER.SaveToWav: Can't write WAV file (" + wav.ErrorMessage + ")");
  }
}

}  // namespace

void TNCWParser::Decode() {
  switch (Header.BitsPerSample) {
    case 8: Decode8(); break;
    case 16: Decode16(); break;
    case 24: Decode24(); break;
    case 32: Decode32(); break;
    default: break;  // Unsupported widths are reported when the samples are saved.
  }
}

void TNCWParser::Decode8() { DecodeInto<1>(*this, Samples8, &TMyBits::UnpackBlock8); }
void TNCWParser::Decode16() { DecodeInto<2>(*this, Samples16, &TMyBits::UnpackBlock16); }
void TNCWParser::Decode24() { DecodeInto<3>(*this, Samples24, &TMyBits::UnpackBlock24); }
void TNCWParser::Decode32() { DecodeInto<4>(*this, Samples32, &TMyBits::UnpackBlock32); }

void TNCWParser::SaveToWav(const std::string& FileName) { ExportWav(*this, FileName, kWaveFormatPcm); }

void TNCWParser::SaveToWavExtensible(const std::string& FileName) {
  ExportWav(*this, FileName, kWaveFormatExtensible);
}

}  // namespace zorvik
