#pragma once
// One little-endian sample element of 1, 2, 3 or 4 bytes, chosen at compile
// time so that the codec's loops over a block carry no per-element branch.

#include <cstdint>
#include <type_traits>

#include "platform/ByteOrder.h"

namespace zorvik {

// The element at p, zero-extended to 32 bits.
template <unsigned kBytes>
std::uint32_t LoadSample(const std::uint8_t* p) {
  static_assert(kBytes >= 1 && kBytes <= 4);
  if constexpr (kBytes == 1) {
    return p[0];
  } else if constexpr (kBytes == 2) {
    return LoadLE16(p);
  } else if constexpr (kBytes == 3) {
    return LoadLE24(p);
  } else {
    return LoadLE32(p);
  }
}

// The low kBytes bytes of v, stored at p.
template <unsigned kBytes>
void StoreSample(std::uint8_t* p, std::uint32_t v) {
  static_assert(kBytes >= 1 && kBytes <= 4);
  if constexpr (kBytes == 1) {
    p[0] = static_cast<std::uint8_t>(v);
  } else if constexpr (kBytes == 2) {
    StoreLE16(p, static_cast<std::uint16_t>(v));
  } else if constexpr (kBytes == 3) {
    StoreLE24(p, v);
  } else {
    StoreLE32(p, v);
  }
}

// The element at p as a two's-complement number of its width, sign-extended
// to 32 bits. The conversions to signed types wrap (C++20) and compile to
// sign-extending loads, which keep a running sum of such values at one
// addition per value.
template <unsigned kBytes>
std::int32_t LoadSignedSample(const std::uint8_t* p) {
  if constexpr (kBytes == 1) {
    return static_cast<std::int8_t>(p[0]);
  } else if constexpr (kBytes == 2) {
    return static_cast<std::int16_t>(LoadLE16(p));
  } else if constexpr (kBytes == 3) {
    return static_cast<std::int32_t>(LoadLE24(p) << 8) >> 8;
  } else {
    return static_cast<std::int32_t>(LoadLE32(p));
  }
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
