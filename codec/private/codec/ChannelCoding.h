#pragma once
// How the header of a channel block says its payload is to be unpacked. The
// decoder reads every block by these rules, and the encoder's verifier reads
// each block it has just coded by the same ones, so that it proves what the
// decoder will make of the file.

#include <array>
#include <cstddef>
#include <cstdint>

#include "codec/BitProcess3.h"
#include "codec/NCWParser3.h"
#include "platform/Error.h"

namespace zorvik {

struct ChannelCoding {
  std::int32_t width;  // bits of each payload value
  std::int32_t base;   // the first sample
  bool delta;          // differences summed onto base; otherwise raw samples
  bool mid_side;       // the block is mid/side coded, when its last channel block says so
};

// The coding of a channel block of a file of sample_bits. The payload buffer
// holds 512 samples of the file's width, so nothing wider is accepted.
inline ChannelCoding ReadChannelCoding(const TNCWBlockHeader& header, std::int32_t sample_bits) {
  if (header.BitWidth > sample_bits) throw Error("NCWPARSER.Decode: Block bit width exceeds BitsPerSample");
  if (header.BitWidth < 0 && header.BitWidth != -sample_bits) {
    throw Error("NCWPARSER.Decode: Raw block width differs from BitsPerSample");
  }
  const bool delta = header.BitWidth > 0;
  return {delta ? header.BitWidth : sample_bits, header.BaseValue, delta, header.MidSide == 1};
}

// The bytes of a payload of 512 values of `width` bits.
constexpr std::size_t PayloadBytes(std::int32_t width) { return std::size_t{64} * static_cast<std::size_t>(width); }

using UnpackFn = void (*)(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                          std::uint8_t* Dst, bool Delta);

// The unpacker of each sample width, by its bytes less one.
inline constexpr std::array<UnpackFn, 4> kUnpackOf = {&TMyBits::UnpackBlock8, &TMyBits::UnpackBlock16,
                                                      &TMyBits::UnpackBlock24, &TMyBits::UnpackBlock32};

}  // namespace zorvik
