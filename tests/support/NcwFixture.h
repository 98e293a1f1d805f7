#pragma once
// NCW files made by the tests themselves.

#include <cstdint>
#include <vector>

namespace zorvik::test {

// An NCW file of silence whose block table lists a block for every 512
// frames, all of them one and the same block: 4 bytes of table stand for
// 512 frames, so a small file stands for an output of any size.
std::vector<std::uint8_t> SilentNcw(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames);

}  // namespace zorvik::test
