#pragma once
// TNCWParser holds one NCW file: its header and its block offset table, and
// the samples or the encoded file when they are wanted in memory. Container
// I/O, decoding with WAV export, and encoding. Both directions work block by
// block on several threads, over a stream: the program's files, or memory.
// Errors are thrown as zorvik::Error carrying a message text.
//
// File layout (all integers little-endian):
//   offset 0                 120-byte file header (TNCWHeader)
//   BlockTableOffset         block offset table, unsigned 32-bit entries
//   DataOffset               blocks of 512 frames; each holds Channels channel
//                            blocks: a 16-byte TNCWBlockHeader and a payload
//                            of 64 * W bytes.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/Pcm.h"
#include "codec/SampleArray.h"
#include "platform/Stream.h"

namespace zorvik {

class TWavParser;

inline constexpr std::size_t kNcwHeaderSize = 120;
inline constexpr std::size_t kNcwBlockHeaderSize = 16;
inline constexpr std::uint32_t kNcwBlockFrames = 512;

// The blocks that hold a number of frames; the last may be short.
constexpr std::uint64_t NcwBlocksFor(std::uint32_t frames) {
  return (std::uint64_t{frames} + kNcwBlockFrames - 1) / kNcwBlockFrames;
}

// The signature the writer uses; the reader also accepts 0x30 in byte 4.
inline constexpr std::array<std::uint8_t, 8> kNcwSignature = {0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 8> kNcwSignatureOld = {0x01, 0xA8, 0x9E, 0xD6, 0x30, 0x01, 0x00, 0x00};
inline constexpr std::array<std::uint8_t, 4> kNcwBlockSignature = {0x16, 0x0C, 0x9A, 0x3E};

//  Offset Size Field
//   0      8   Signature
//   8      2   Channels
//  10      2   BitsPerSample
//  12      4   SampleRate
//  16      4   SampleCount       frames
//  20      4   BlockTableOffset
//  24      4   DataOffset
//  28      4   DataSize
//  32     88   Reserved
struct TNCWHeader {
  std::array<std::uint8_t, 8> Signature{};
  std::uint16_t Channels = 0;
  std::uint16_t BitsPerSample = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t SampleCount = 0;
  std::uint32_t BlockTableOffset = 0;
  std::uint32_t DataOffset = 0;
  std::uint32_t DataSize = 0;
  std::array<std::uint8_t, 88> Reserved{};

  void Decode(const std::uint8_t* bytes);  // from 120 file bytes
  void Encode(std::uint8_t* bytes) const;  // into 120 file bytes
};

//  Offset Size Field
//   0      4   BlockSignature    16 0C 9A 3E, not checked on reading
//   4      4   BaseValue         first sample, sign-extended
//   8      2   BitWidth          >0 delta bits, <0 raw (magnitude), 0 raw at BitsPerSample
//  10      2   MidSide           1 = mid/side block
//  12      4   Reserved
struct TNCWBlockHeader {
  std::array<std::uint8_t, 4> BlockSignature{};
  std::int32_t BaseValue = 0;
  std::int16_t BitWidth = 0;
  std::int16_t MidSide = 0;
  std::uint32_t Reserved = 0;

  void Decode(const std::uint8_t* bytes);  // from 16 file bytes
  void Encode(std::uint8_t* bytes) const;  // into 16 file bytes
};

class TNCWParser {
 public:
  TNCWParser() = default;
  ~TNCWParser();
  TNCWParser(const TNCWParser&) = delete;
  TNCWParser& operator=(const TNCWParser&) = delete;

  // Container.
  void Clear();
  void CloseFile();
  void LoadFromFile(const std::string& FileName);
  // Loads from a stream the caller supplies (memory in tests and fuzzers).
  void LoadFromStream(std::unique_ptr<zorvik::Stream> Source);
  // Write out the file that Encode made in memory.
  void SaveToFile(const std::string& FileName);
  void SaveToStream(zorvik::Stream& Target);

  // Decoder. Hands the frames of the loaded file to Frames in order: the
  // frames the blocks supply, then zero frames up to SampleCount. Refusals of
  // the header come before the first frame.
  void Decode(FrameTarget& Frames);
  // Into the sample array of the file's width; an unsupported width decodes
  // nothing. The frames must fit a WAV file (see DecodedDataSize).
  void Decode();
  void Decode8();
  void Decode16();
  void Decode24();
  void Decode32();
  // The loaded file decoded into a WAV file with the standard 44-byte or the
  // extensible 68-byte header. Refusals come before anything is written: by
  // name, no file is made then; into a stream, the stream is left as it was.
  // A stream is flushed, not closed: it stays its owner's.
  void SaveToWav(const std::string& FileName);
  void SaveToWavExtensible(const std::string& FileName);
  void SaveToWav(zorvik::Stream& Target);
  void SaveToWavExtensible(zorvik::Stream& Target);
  // The bytes of the decoded frames, refused ("NCWPARSER: Sample data too
  // large for a WAV file") when a WAV header of HeaderBytes could not state
  // them: its RIFF size, HeaderBytes - 8 + the data, must fit 32 bits. Also
  // refuses channel counts the decoder does not take.
  std::uint32_t DecodedDataSize(std::uint32_t HeaderBytes) const;

  // Encoder. Writes a whole NCW file of the samples into Target (which must
  // allow seeking back to its start) and flushes it; fills Header and
  // BlockOffsets. A SampleReadError of the source passes unchanged. Every
  // block, the header and the table are proven before they are written
  // (codec/BlockVerifier.h): EncodingMismatch when one is not what it should
  // be; Target then holds an incomplete file.
  void Encode(const PcmFormat& Format, SampleSource& Samples, zorvik::Stream& Target);
  // From the sample array of the format's width (elements beyond its length
  // count as zero) into EncodedData; an unsupported width encodes nothing.
  // A refusal leaves the parser as it was.
  void Encode(const PcmFormat& Format);
  // The same with the format of a parsed WAV file.
  void Encode(const TWavParser& Wav);
  void Encode8(const TWavParser& Wav);
  void Encode16(const TWavParser& Wav);
  void Encode24(const TWavParser& Wav);
  void Encode32(const TWavParser& Wav);
  // Reading the samples of Wav after its successful ParseHeader, straight
  // into Target. A WAV file that cannot be read to its end throws a
  // SampleReadError carrying the reader's ErrorMessage.
  void Encode(TWavParser& Wav, zorvik::Stream& Target);

  static void DeltaMinMax8(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                           std::int32_t& Min);
  static void DeltaMinMax16(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static void DeltaMinMax24(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static void DeltaMinMax32(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                            std::int32_t& Min);
  static std::int32_t BitsNeeded(std::int32_t Value);
  static void InitBlockHeader(TNCWBlockHeader& BlockHeader);

  // The sample array of a width of 8, 16, 24 or 32 bits; null for others.
  SampleArray* SamplesOfWidth(std::uint16_t BitsPerSample) {
    switch (BitsPerSample) {
      case 8: return &Samples8;
      case 16: return &Samples16;
      case 24: return &Samples24;
      case 32: return &Samples32;
      default: return nullptr;
    }
  }
  const SampleArray* SamplesOfWidth(std::uint16_t BitsPerSample) const {
    return const_cast<TNCWParser*>(this)->SamplesOfWidth(BitsPerSample);
  }

  // Threads for the work on blocks: 0 uses as many as the machine runs at
  // once, 1 keeps it on the caller's thread. Results do not depend on it.
  unsigned Threads = 0;

  std::unique_ptr<zorvik::Stream> Stream;
  TNCWHeader Header;
  std::vector<std::uint32_t> BlockOffsets;
  SampleArray Samples32{4};
  SampleArray Samples8{1};
  SampleArray Samples16{2};
  SampleArray Samples24{3};
  // The whole NCW file made by Encode(Format): header, table and blocks.
  std::unique_ptr<MemoryStream> EncodedData;
};

}  // namespace zorvik
