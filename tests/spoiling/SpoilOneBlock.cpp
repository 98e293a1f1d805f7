// Plants one fault in what the encoder writes, as a faulty encoder would:
// the program built with this file flips the lowest bit of the first payload
// byte of the channel block that ZORVIK_SPOIL names ("BLOCK CHANNEL", both
// from 0), in every file it encodes. That changes the first or second sample
// the block decodes to.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "codec/BlockVerifier.h"
#include "codec/NCWParser3.h"

namespace {

unsigned long long spoiled_block = 0;
unsigned spoiled_channel = 0;

void SpoilOneBlock(std::uint64_t block, unsigned channel, std::uint8_t* channel_block) {
  if (block == spoiled_block && channel == spoiled_channel) channel_block[zorvik::kNcwBlockHeaderSize] ^= 1;
}

// Set before main runs, while no thread encodes yet.
[[maybe_unused]] const bool planted = [] {
  const char* place = std::getenv("ZORVIK_SPOIL");
  if (!place || std::sscanf(place, "%llu %u", &spoiled_block, &spoiled_channel) != 2) return false;
  zorvik::CodedBlockSpoilerForTests = SpoilOneBlock;
  return true;
}();

}  // namespace
