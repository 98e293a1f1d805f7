/*
 * Builds a 124-byte NCW file in memory, with the signature and the header fields written over
 * zeros. The number of frames is only stored, so the size never depends on it.
 */
#include "support/NcwFixture.h"

#include <algorithm>
#include <iterator>

#include "platform/ByteOrder.h"

namespace zorvik::test {

std::vector<std::uint8_t> SilentNcw(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames) {
  std::vector<std::uint8_t> file(124);
  const std::uint8_t signature[] = {0x01, 0xA8, 0x9E, 0xD6, 0x31, 0x01, 0x00, 0x00};
  std::copy(std::begin(signature), std::end(signature), file.begin());
  StoreLE16(&file[8], channels);
  StoreLE16(&file[10], bits);
  StoreLE32(&file[12], 44100);
  StoreLE32(&file[16], frames);
  StoreLE32(&file[20], 120);
  StoreLE32(&file[24], 124);
  return file;
}

}  // namespace zorvik::test
