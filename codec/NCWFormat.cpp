// The NCW header records to and from their file bytes.

#include "codec/NCWFormat.h"

#include <algorithm>

#include "platform/ByteOrder.h"

namespace zorvik {

// Copies each header field by field at fixed little-endian offsets, so neither struct padding nor
// the host's byte order reaches the file. Each Encode mirrors its Decode, and none of them checks
// lengths or values: the caller supplies the full 120 or 16 bytes and judges the fields
// afterwards.
void TNCWHeader::Decode(const std::uint8_t* bytes) {
  std::copy_n(bytes, Signature.size(), Signature.begin());
  Channels = LoadLE16(bytes + 8);
  BitsPerSample = LoadLE16(bytes + 10);
  SampleRate = LoadLE32(bytes + 12);
  SampleCount = LoadLE32(bytes + 16);
  BlockTableOffset = LoadLE32(bytes + 20);
  DataOffset = LoadLE32(bytes + 24);
  DataSize = LoadLE32(bytes + 28);
  std::copy_n(bytes + 32, Reserved.size(), Reserved.begin());
}

void TNCWHeader::Encode(std::uint8_t* bytes) const {
  std::copy(Signature.begin(), Signature.end(), bytes);
  StoreLE16(bytes + 8, Channels);
  StoreLE16(bytes + 10, BitsPerSample);
  StoreLE32(bytes + 12, SampleRate);
  StoreLE32(bytes + 16, SampleCount);
  StoreLE32(bytes + 20, BlockTableOffset);
  StoreLE32(bytes + 24, DataOffset);
  StoreLE32(bytes + 28, DataSize);
  // Fills bytes 32 to 119, so the whole 120-byte buffer is written and needs no clearing
  // beforehand.
  std::copy(Reserved.begin(), Reserved.end(), bytes + 32);
}

void TNCWBlockHeader::Decode(const std::uint8_t* bytes) {
  std::copy_n(bytes, BlockSignature.size(), BlockSignature.begin());
  BaseValue = static_cast<std::int32_t>(LoadLE32(bytes + 4));
  // The cast restores the sign that marks raw blocks: bytes F8 FF load as 65528 and become -8.
  BitWidth = static_cast<std::int16_t>(LoadLE16(bytes + 8));
  MidSide = static_cast<std::int16_t>(LoadLE16(bytes + 10));
  Reserved = LoadLE32(bytes + 12);
}

void TNCWBlockHeader::Encode(std::uint8_t* bytes) const {
  std::copy(BlockSignature.begin(), BlockSignature.end(), bytes);
  // Conversion to unsigned keeps the two's-complement bits, so -2 is stored as FE FF FF FF.
  StoreLE32(bytes + 4, static_cast<std::uint32_t>(BaseValue));
  StoreLE16(bytes + 8, static_cast<std::uint16_t>(BitWidth));
  StoreLE16(bytes + 10, static_cast<std::uint16_t>(MidSide));
  StoreLE32(bytes + 12, Reserved);
}

}  // namespace zorvik
