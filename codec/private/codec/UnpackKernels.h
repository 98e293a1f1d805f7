#pragma once
// The delta bit unpackers behind TMyBits::UnpackBits8..32, one per sample
// width and value width. Internal to the codec: TMyBits chooses among them,
// and the tests hold the fast kernels against the portable ones.

#include <cstddef>
#include <cstdint>

namespace zorvik {

// Stores Base, then sums Count - 1 signed values of the kernel's width from
// Src onto it, as samples of the kernel's size (the contract of
// TMyBits::UnpackBits16 and its siblings, with the width fixed).
// The bytes that count values of width bits fill, packed.
constexpr std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

using UnpackBitsFn = void (*)(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base);

// The portable kernel for samples of `bytes` (1..4) and values of `width`
// (1..32) bits; runs on every processor.
UnpackBitsFn PortableUnpacker(unsigned bytes, std::int32_t width);

// The one place that picks the kernels the decoder runs: the unpacker for
// samples of `bytes` (1..4) and values of `width` (1..32) bits that suits
// this processor best (AVX2, running sums over whole bytes, or portable).
// The processor is asked once, on first use, for the whole table.
UnpackBitsFn ChosenUnpacker(unsigned bytes, std::int32_t width);

}  // namespace zorvik
