/*
 * Builds the whole file in memory as a 120-byte header, a block table and one block of silence
 * that the table entries share.
 */
#include "support/NcwFixture.h"

#include <algorithm>
#include <iterator>

#include "platform/ByteOrder.h"

namespace zorvik::test {

std::vector<std::uint8_t> SilentNcw(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames) {
  // Rounds up, so 513 frames give 2 blocks; the 64-bit sum cannot wrap for frame counts near the
  // 32-bit limit.
  const std::uint32_t blocks = static_cast<std::uint32_t>((std::uint64_t{frames} + 511) / 512);
  const std::uint32_t data_offset = 120 + 4 * (blocks + 1);
  // Each channel block: its 16-byte header, then 512 differences of 0 at
  // the narrowest width the writer uses, 2 bits.
  constexpr std::uint32_t kChannelBlock = 16 + 64 * 2;
  const std::uint32_t block = channels * kChannelBlock;
  // The vector starts zeroed, which already supplies the silent differences, the table entries for
  // block 0 and the header fields not stored below.
  std::vector<std::uint8_t> file(data_offset + block);
  const std::uint8_t signature[] = {0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00};
  std::copy(std::begin(signature), std::end(signature), file.begin());
  StoreLE16(&file[8], channels);
  StoreLE16(&file[10], bits);
  StoreLE32(&file[12], 44100);
  StoreLE32(&file[16], frames);
  StoreLE32(&file[20], 120);
  StoreLE32(&file[24], data_offset);
  StoreLE32(&file[28], block);
  // The extra last entry holds the end of the block data: 288 for two channels of 144 bytes.
  StoreLE32(&file[120 + 4 * blocks], block);  // every other entry: block 0
  for (std::uint32_t c = 0; c < channels; ++c) {
    std::uint8_t* header = &file[data_offset + c * kChannelBlock];
    const std::uint8_t block_signature[] = {0x16, 0x0C, 0x9A, 0x3E};
    std::copy(std::begin(block_signature), std::end(block_signature), header);
    StoreLE16(header + 8, 2);
  }
  return file;
}

}  // namespace zorvik::test
