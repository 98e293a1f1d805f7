#pragma once
// The NCW file layout: its constants and the two header records. All
// integers in the file are little-endian.
//
//   offset 0                 120-byte file header (TNCWHeader)
//   BlockTableOffset         block offset table, unsigned 32-bit entries
//   DataOffset               blocks of 512 frames; each holds Channels channel
//                            blocks: a 16-byte TNCWBlockHeader and a payload
//                            of 64 * W bytes.

#include <array>
#include <cstddef>
#include <cstdint>

namespace zorvik {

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

}  // namespace zorvik
