#pragma once
// TNCWParser holds one NCW file: its header, its block offset table and the
// samples or encoded data. Container I/O, decoding with WAV export, and
// encoding. Errors are thrown as zorvik::Error carrying a message text.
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

#include "codec/SampleArray.h"
#include "platform/Stream.h"

namespace zorvik {

class TWavParser;

inline constexpr std::size_t kNcwHeaderSize = 120;
inline constexpr std::size_t kNcwBlockHeaderSize = 16;
inline constexpr std::uint32_t kNcwBlockFrames = 512;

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
  void SaveToFile(const std::string& FileName);
  void SaveToStream(zorvik::Stream& Target);

  // Decoder and WAV export.
  void Decode();
  void Decode8();
  void Decode16();
  void Decode24();
  void Decode32();
  void SaveToWav(const std::string& FileName);
  void SaveToWavExtensible(const std::string& FileName);
  // Decode followed by SaveToWav or SaveToWavExtensible, block by block
  // straight into the WAV file: the same file, without holding the samples.
  // Refusals of the header come before the file is made; a file refused
  // while decoding is left incomplete, for the caller to delete.
  void DecodeToWav(const std::string& FileName);
  void DecodeToWavExtensible(const std::string& FileName);

  // Encoder: Wav is the parsed WAV file's format description.
  void Encode(const TWavParser& Wav);
  void Encode8(const TWavParser& Wav);
  void Encode16(const TWavParser& Wav);
  void Encode24(const TWavParser& Wav);
  void Encode32(const TWavParser& Wav);
  // Reading the samples after Wav's successful ParseHeader, Encode followed by
  // SaveToFile, block by block straight into the NCW file: the same file,
  // without holding the samples or the encoded data. False, with nothing
  // thrown, when the WAV file could not be read (Wav.ErrorMessage says why);
  // the output is then incomplete, for the caller to delete, as after a throw.
  // Every block, the header and the table are proven before they are written
  // (codec/BlockVerifier.h): EncodingMismatch when one is not what it should be.
  bool EncodeToFile(TWavParser& Wav, const std::string& FileName);
  // The header and the block table, as the file starts; false when the
  // target did not take them.
  bool SaveHeadToStream(zorvik::Stream& Target) const;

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
  std::unique_ptr<MemoryStream> EncodedData;
};

}  // namespace zorvik
