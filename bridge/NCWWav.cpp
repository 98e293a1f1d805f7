// Where the codec meets the WAV class: the operations of TNCWParser that take
// their format or samples from a TWavParser, and the WAV export. The codec
// itself knows PCM only; this bridge is the program's, not the codec's.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/WavHeader.h"
#include "codec/HeaderError.h"
#include "codec/NCWParser3.h"
#include "platform/Error.h"
#include "wav/WAVParser3.h"

namespace zorvik {

namespace {

constexpr std::uint32_t kStandardHeaderBytes = 44;
constexpr std::uint32_t kExtensibleHeaderBytes = 68;

PcmFormat FormatOf(const TWavParser& wav) {
  return {wav.WavHeader.Channels, wav.WavHeader.BitsPerSample, wav.WavHeader.SampleRate, wav.SampleCount};
}

PcmFormat FormatOfWidth(const TWavParser& wav, std::uint16_t bits) {
  PcmFormat format = FormatOf(wav);
  format.BitsPerSample = bits;
  return format;
}

// The samples of a WAV file, read where the encoder asks for them.
class WavSamples final : public SampleSource {
 public:
  explicit WavSamples(const TWavParser& wav) : wav_(wav) {}
  const std::uint8_t* Samples(std::uint64_t offset, std::uint8_t* room, std::size_t bytes) override {
    return wav_.ReadDataAt(offset, room, bytes) ? room : nullptr;
  }
  SampleReadError Unreadable() override { return SampleReadError(wav_.DataLossReason()); }

 private:
  const TWavParser& wav_;
};

[[noreturn]] void ThrowWriteError(const TWavParser& wav) {
  throw Error("NCWPARSER.SaveToWav: Can't write WAV file (" + wav.ErrorMessage + ")");
}

// The decoded frames, on to the WAV writer in pieces its Int32 count takes.
class WavFrames final : public FrameTarget {
 public:
  explicit WavFrames(TWavParser& wav) : wav_(wav) {}
  void Take(const std::uint8_t* frames, std::size_t bytes) override {
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    for (std::size_t done = 0; done < bytes; done += kPiece) {
      const std::size_t count = std::min(kPiece, bytes - done);
      if (!wav_.WriteData(frames + done, static_cast<std::int32_t>(count))) ThrowWriteError(wav_);
    }
  }

 private:
  TWavParser& wav_;
};

std::uint32_t HeaderBytesOf(bool extensible) { return extensible ? kExtensibleHeaderBytes : kStandardHeaderBytes; }

// The bytes a second a WAV header states, refused where no WAV file could:
// a header of a damaged NCW file. The frame size, at most 6 channels of 4
// bytes (DecodedDataSize checked them), fits BlockAlign.
std::uint32_t WavByteRate(const TNCWHeader& header) {
  if (header.SampleRate == 0) throw WrongHeader("sample rate 0");
  const std::uint64_t rate = std::uint64_t{header.Channels} * (header.BitsPerSample / 8u) * header.SampleRate;
  if (rate > 0xFFFFFFFFu) {
    throw WrongHeader("sample rate " + Grouped(header.SampleRate) + ": " + Grouped(rate) +
                      " bytes a second, more than a WAV file can state");
  }
  return static_cast<std::uint32_t>(rate);
}

void SetWavFormat(TWavParser& wav, const TNCWHeader& header, std::uint16_t formatTag, std::uint32_t dataSize) {
  WavHeaderRecord& format = wav.WavHeader;
  format.FormatTag = formatTag;
  format.Channels = header.Channels;
  format.SampleRate = header.SampleRate;
  format.BitsPerSample = header.BitsPerSample;
  format.BlockAlign = static_cast<std::uint16_t>(header.Channels * header.BitsPerSample / 8);
  format.AvgBytesPerSec = WavByteRate(header);
  wav.DataSize = dataSize;
  wav.SampleCount = header.SampleCount;
}

// Everything is checked before `create` makes the output; then the frames
// are decoded into it. The close also reports a failed write of the buffered
// rest (full disk). A file refused while decoding is left incomplete, for the
// caller to delete.
template <class Create>
void ExportWav(TNCWParser& ncw, std::uint16_t formatTag, Create create) {
  ncw.RequireLoaded();
  if (!ncw.SamplesOfWidth(ncw.Header.BitsPerSample)) throw Error("NCWPARSER.SaveToWav: Unsupported BitsPerSample");
  const bool extensible = formatTag == kWaveFormatExtensible;
  const std::uint32_t dataSize = ncw.DecodedDataSize(HeaderBytesOf(extensible));
  TWavParser wav;
  SetWavFormat(wav, ncw.Header, formatTag, dataSize);
  if (!create(wav)) throw Error("NCWPARSER.SaveToWav: Can't create WAV file (" + wav.ErrorMessage + ")");
  WavFrames frames(wav);
  ncw.Decode(frames);
  if (!wav.CloseFile()) ThrowWriteError(wav);
}

void ExportWavFile(TNCWParser& ncw, const std::string& fileName, std::uint16_t formatTag) {
  ExportWav(ncw, formatTag, [&](TWavParser& wav) { return wav.CreateWavFile(fileName); });
}

void ExportWavStream(TNCWParser& ncw, Stream& target, std::uint16_t formatTag) {
  ExportWav(ncw, formatTag, [&](TWavParser& wav) { return wav.CreateWavStream(target); });
}

}  // namespace

void TNCWParser::Encode(const TWavParser& Wav) { Encode(FormatOf(Wav)); }
void TNCWParser::Encode8(const TWavParser& Wav) { Encode(FormatOfWidth(Wav, 8)); }
void TNCWParser::Encode16(const TWavParser& Wav) { Encode(FormatOfWidth(Wav, 16)); }
void TNCWParser::Encode24(const TWavParser& Wav) { Encode(FormatOfWidth(Wav, 24)); }
void TNCWParser::Encode32(const TWavParser& Wav) { Encode(FormatOfWidth(Wav, 32)); }

void TNCWParser::Encode(TWavParser& Wav, zorvik::Stream& Target) {
  WavSamples samples(Wav);
  Encode(FormatOf(Wav), samples, Target);
}

std::uint32_t WavDataSize(const TNCWHeader& Header, std::uint32_t HeaderBytes) {
  const std::uint64_t size = std::uint64_t{Header.Channels} * (Header.BitsPerSample / 8u) * Header.SampleCount;
  if (size + (HeaderBytes - 8) > 0xFFFFFFFFu) {
    throw Error("NCWPARSER: Sample data too large for a WAV file (" + Grouped(size) + " bytes)");
  }
  return static_cast<std::uint32_t>(size);
}

std::vector<std::uint8_t> WavHeaderBytes(const TNCWHeader& Header, bool Extensible) {
  const std::uint32_t headerBytes = HeaderBytesOf(Extensible);
  MemoryStream bytes;
  TWavParser wav;
  SetWavFormat(wav, Header, Extensible ? kWaveFormatExtensible : kWaveFormatPcm, WavDataSize(Header, headerBytes));
  // No frames follow, so the writer is left without its close.
  wav.CreateWavStream(bytes);
  if (bytes.Size() != headerBytes) throw Error("NCWPARSER.SaveToWav: Can't write WAV file (" + wav.ErrorMessage + ")");
  return bytes.Data();
}

std::uint32_t TNCWParser::DecodedDataSize(std::uint32_t HeaderBytes) const {
  CheckDecodable();
  return WavDataSize(Header, HeaderBytes);
}

void TNCWParser::SaveToWav(const std::string& FileName) { ExportWavFile(*this, FileName, kWaveFormatPcm); }
void TNCWParser::SaveToWavExtensible(const std::string& FileName) {
  ExportWavFile(*this, FileName, kWaveFormatExtensible);
}
void TNCWParser::SaveToWav(zorvik::Stream& Target) { ExportWavStream(*this, Target, kWaveFormatPcm); }
void TNCWParser::SaveToWavExtensible(zorvik::Stream& Target) {
  ExportWavStream(*this, Target, kWaveFormatExtensible);
}

}  // namespace zorvik
