#pragma once
// NCW files made by the end-to-end tests themselves.

#include <cstdint>
#include <vector>

namespace zorvik::test {

// An NCW file header with one block table entry and no block: every frame of
// such a file is silence, so a few bytes stand for an output of any size.
std::vector<std::uint8_t> SilentNcw(std::uint16_t channels, std::uint16_t bits, std::uint32_t frames);

}  // namespace zorvik::test
