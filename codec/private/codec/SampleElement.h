#pragma once
// One little-endian sample element of 1, 2, 3 or 4 bytes, chosen at compile
// time so that the codec's loops over a block carry no per-element branch,
// and whole little-endian words of several elements.

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zorvik {

// The bytes of v in the opposite order (only a big-endian host needs it).
template <class Word>
Word ReverseBytes(Word v) {
  if constexpr (sizeof(Word) == 2) {
    return __builtin_bswap16(v);
  } else if constexpr (sizeof(Word) == 4) {
    return __builtin_bswap32(v);
  } else {
    return __builtin_bswap64(v);
  }
}

// A little-endian word of 2, 4 or 8 bytes, read or written in a single
// access; the kernels also move two samples as one word (of 3-byte samples:
// with two spare bytes). Built from single bytes, the accesses are not always
// merged into one by the compiler, and an inner loop then runs several
// times slower.
template <class Word = std::uint64_t>
Word LoadWord(const std::uint8_t* p) {
  static_assert(sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8);
  Word v;
  std::memcpy(&v, p, sizeof v);
  return std::endian::native == std::endian::little ? v : ReverseBytes(v);
}

template <class Word = std::uint64_t>
void StoreWord(std::uint8_t* p, std::type_identity_t<Word> v) {
  static_assert(sizeof(Word) == 2 || sizeof(Word) == 4 || sizeof(Word) == 8);
  if constexpr (std::endian::native != std::endian::little) v = ReverseBytes(v);
  std::memcpy(p, &v, sizeof v);
}

// The element at p, zero-extended to 32 bits.
template <unsigned kBytes>
std::uint32_t LoadSample(const std::uint8_t* p) {
  static_assert(kBytes >= 1 && kBytes <= 4);
  if constexpr (kBytes == 1) {
    return p[0];
  } else if constexpr (kBytes == 2) {
    return LoadWord<std::uint16_t>(p);
  } else if constexpr (kBytes == 3) {
    return LoadWord<std::uint16_t>(p) | std::uint32_t{p[2]} << 16;
  } else {
    return LoadWord<std::uint32_t>(p);
  }
}

// The low kBytes bytes of v, stored at p.
template <unsigned kBytes>
void StoreSample(std::uint8_t* p, std::uint32_t v) {
  static_assert(kBytes >= 1 && kBytes <= 4);
  if constexpr (kBytes == 1) {
    p[0] = static_cast<std::uint8_t>(v);
  } else if constexpr (kBytes == 2) {
    StoreWord<std::uint16_t>(p, static_cast<std::uint16_t>(v));
  } else if constexpr (kBytes == 3) {
    StoreWord<std::uint16_t>(p, static_cast<std::uint16_t>(v));
    p[2] = static_cast<std::uint8_t>(v >> 16);
  } else {
    StoreWord<std::uint32_t>(p, v);
  }
}

// The element at p as a two's-complement number of its width, sign-extended
// to 32 bits (wrapping unsigned arithmetic, so no signed overflow).
template <unsigned kBytes>
std::int32_t LoadSignedSample(const std::uint8_t* p) {
  constexpr std::uint32_t kSign = std::uint32_t{1} << (8 * kBytes - 1);
  return static_cast<std::int32_t>((LoadSample<kBytes>(p) ^ kSign) - kSign);
}

// Calls f with the sample width in bytes (1 to 4) as a constant, for a
// width of 8, 16, 24 or 32 bits; false for any other width.
template <class F>
bool WithSampleBytes(unsigned bits, F f) {
  switch (bits) {
    case 8: f(std::integral_constant<unsigned, 1>{}); return true;
    case 16: f(std::integral_constant<unsigned, 2>{}); return true;
    case 24: f(std::integral_constant<unsigned, 3>{}); return true;
    case 32: f(std::integral_constant<unsigned, 4>{}); return true;
    default: return false;
  }
}

}  // namespace zorvik
