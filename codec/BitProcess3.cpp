// TMyBits: the packed payload layout of NCW blocks, and the byte-aligned
// short cuts (plain copies, narrowing copies, running sums over whole bytes)
// that give the same bytes as the bit path at their widths, only faster.

#include "codec/BitProcess3.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "codec/SampleElement.h"
#include "platform/ByteOrder.h"

namespace zorvik {
namespace {

std::uint64_t LoadLE64(const std::uint8_t* p) { return LoadLE32(p) | (std::uint64_t{LoadLE32(p + 4)} << 32); }

std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

using PackFn = void (*)(std::int32_t, const std::uint8_t*, std::uint8_t*);
using UnpackFn = void (*)(std::int32_t, const std::uint8_t*, std::uint8_t*, std::int32_t);

// The bit packers and unpackers are built for every width at compile time:
// with a constant width, a group of 8 values (exactly kWidth bytes) has all
// its shifts and offsets fixed, and the loops carry no branch per value.

// Packs count values into whole bytes with a 64-bit accumulator; fewer than
// 32 bits wait in it between values, so adding 32 more never overflows it.
// Only complete bytes are stored, so nothing lands past the packed size.
template <unsigned kBytes, unsigned kWidth>
void PackRun(std::size_t count, const std::uint8_t* src, std::uint8_t* dst) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kWidth) - 1;
  std::uint64_t acc = 0;
  unsigned pending = 0;
#pragma GCC unroll 8
  for (std::size_t j = 0; j < count; ++j, src += kBytes) {
    acc |= (LoadSample<kBytes>(src) & kMask) << pending;
    pending += kWidth;
    if (pending >= 32) {
      StoreLE32(dst, static_cast<std::uint32_t>(acc));
      dst += 4;
      acc >>= 32;
      pending -= 32;
    }
  }
  for (unsigned k = 0; k < (pending + 7) / 8; ++k) dst[k] = static_cast<std::uint8_t>(acc >> (8 * k));
}

template <unsigned kBytes, unsigned kWidth>
void PackBitsT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  const auto count = static_cast<std::size_t>(Count);
  for (std::size_t g = 0; g < count / 8; ++g, Src += 8 * kBytes, Dst += kWidth) PackRun<kBytes, kWidth>(8, Src, Dst);
  PackRun<kBytes, kWidth>(count % 8, Src, Dst);
}

// The signed kWidth-bit value at stream bit `bit`; loads the 8 bytes from
// the value's first byte (7 + 32 bits at most are needed).
template <unsigned kWidth>
std::uint32_t ValueAt(const std::uint8_t* src, std::size_t bit) {
  constexpr unsigned kTop = 64 - kWidth;
  const auto raised = static_cast<std::int64_t>(LoadLE64(src + bit / 8) << (kTop - bit % 8));
  return static_cast<std::uint32_t>(raised >> kTop);
}

// Stores a sample that another follows. A 3-byte sample goes out in one
// 4-byte store instead of three single bytes; the byte too many is the first
// of the next sample, which overwrites it.
template <unsigned kBytes>
void StoreFollowedSample(std::uint8_t* p, std::uint32_t v) {
  if constexpr (kBytes == 3) {
    StoreLE32(p, v);
  } else {
    StoreSample<kBytes>(p, v);
  }
}

// Stores total as a sample and adds a value from src to it, n times;
// returns the total after the last value, the sample that follows. A 32-bit
// total cut to the low kBytes bytes is the sum modulo 2^N at every width. The
// total travels by value: through a reference, the compiler would have to
// assume that the byte stores change it, and would carry it through memory
// from one value to the next.
template <unsigned kBytes, unsigned kWidth>
std::uint32_t UnpackRun(std::size_t n, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t total) {
#pragma GCC unroll 8
  for (std::size_t j = 0; j < n; ++j) {
    StoreFollowedSample<kBytes>(dst + j * kBytes, total);
    total += ValueAt<kWidth>(src, j * kWidth);
  }
  return total;
}

template <unsigned kBytes, unsigned kWidth>
std::uint32_t UnpackValues(std::size_t n, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t total) {
  for (; n >= 8; n -= 8, src += kWidth, dst += 8 * kBytes) total = UnpackRun<kBytes, kWidth>(8, src, dst, total);
  return UnpackRun<kBytes, kWidth>(n, src, dst, total);
}

// Reads Count - 1 values and sums them onto Base. Groups whose 8-byte loads
// stay inside the payload are read in place; the rest from a zero-padded
// copy, so that no byte after the payload is ever read. Every sample but the
// last is stored before the value that leads to the next: only the last one
// is stored on its own, exactly.
template <unsigned kBytes, unsigned kWidth>
void UnpackBitsT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  constexpr std::size_t kReach = 7 * kWidth / 8 + 8;  // bytes a group's loads touch
  const std::size_t values = static_cast<std::size_t>(Count) - 1;
  const std::size_t payload = PackedBytes(values, kWidth);
  const std::size_t in_place = std::min(values / 8, payload >= kReach ? (payload - kReach) / kWidth + 1 : 0);
  auto total = UnpackValues<kBytes, kWidth>(8 * in_place, Src, Dst, static_cast<std::uint32_t>(Base));
  // What is left is fewer than kReach bytes; its last load ends within 8 more.
  std::array<std::uint8_t, kReach + 8> tail{};
  const std::size_t done = kWidth * in_place;
  if (payload > done) std::memcpy(tail.data(), Src + done, payload - done);
  total = UnpackValues<kBytes, kWidth>(values - 8 * in_place, tail.data(), Dst + 8 * in_place * kBytes, total);
  StoreSample<kBytes>(Dst + values * kBytes, total);
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr std::array<PackFn, 32> PackTable(std::index_sequence<kIndex...>) {
  return {&PackBitsT<kBytes, kIndex + 1>...};
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr std::array<UnpackFn, 32> UnpackTable(std::index_sequence<kIndex...>) {
  return {&UnpackBitsT<kBytes, kIndex + 1>...};
}

// Width 1..32 picks entry Width - 1. The mask turns a width outside that
// range, which callers never pass, into a wrong result rather than a wild call.
std::size_t WidthIndex(std::int32_t Width) { return static_cast<std::size_t>(Width - 1) & 31; }

template <unsigned kBytes>
void PackBits(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  static constexpr auto kTable = PackTable<kBytes>(std::make_index_sequence<32>{});
  kTable[WidthIndex(Width)](Count, Src, Dst);
}

template <unsigned kBytes>
void UnpackBits(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  static constexpr auto kTable = UnpackTable<kBytes>(std::make_index_sequence<32>{});
  kTable[WidthIndex(Width)](Count, Src, Dst, Base);
}

// Differences of kDeltaBytes whole bytes, sign-extended and summed onto Base
// in a 32-bit total, stored as samples of kSampleBytes; as in UnpackBitsT,
// only the last sample is stored after the loop.
template <unsigned kDeltaBytes, unsigned kSampleBytes>
void AddDeltasT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  auto total = static_cast<std::uint32_t>(Base);
  const auto values = static_cast<std::size_t>(Count) - 1;
#pragma GCC unroll 8
  for (std::size_t i = 0; i < values; ++i) {
    StoreFollowedSample<kSampleBytes>(Dst + i * kSampleBytes, total);
    total += static_cast<std::uint32_t>(LoadSignedSample<kDeltaBytes>(Src + i * kDeltaBytes));
  }
  StoreSample<kSampleBytes>(Dst + values * kSampleBytes, total);
}

// The low kToBytes bytes of each element: the bit path at width 8 * kToBytes.
template <unsigned kFromBytes, unsigned kToBytes>
void NarrowT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  for (std::int32_t i = 0; i < Count; ++i, Src += kFromBytes, Dst += kToBytes) std::memcpy(Dst, Src, kToBytes);
}

void CopyBytes(std::int32_t Count, unsigned bytes, const std::uint8_t* Src, std::uint8_t* Dst) {
  std::memcpy(Dst, Src, static_cast<std::size_t>(Count) * bytes);
}

}  // namespace

// Unpacking: raw blocks are one copy; deltas at a whole-byte width narrower
// than the sample are summed straight from bytes.

void TMyBits::UnpackBlock8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                           std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw8(Count, Src, Dst);
  UnpackBits8(Count, Width, Src, Dst, Base);
}

void TMyBits::UnpackBlock16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw16(Count, Src, Dst);
  if (Width == 8) return AddDeltas8To16(Count, Src, Dst, Base);
  UnpackBits16(Count, Width, Src, Dst, Base);
}

void TMyBits::UnpackBlock24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw24(Count, Src, Dst);
  switch (Width) {
    case 8:
      return AddDeltas8To24(Count, Src, Dst, Base);
    case 16:
      return AddDeltas16To24(Count, Src, Dst, Base);
    default:
      return UnpackBits24(Count, Width, Src, Dst, Base);
  }
}

void TMyBits::UnpackBlock32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw32(Count, Src, Dst);
  switch (Width) {
    case 8:
      return AddDeltas8To32(Count, Src, Dst, Base);
    case 16:
      return AddDeltas16To32(Count, Src, Dst, Base);
    case 24:
      return AddDeltas24To32(Count, Src, Dst, Base);
    default:
      return UnpackBits32(Count, Width, Src, Dst, Base);
  }
}

// Packing: a width equal to the sample width is a copy, a narrower whole-byte
// width keeps the low bytes of each element.

void TMyBits::PackBlock8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  if (Width == 8) return CopyRaw8(Count, Src, Dst);
  PackBits8(Count, Width, Src, Dst);
}

void TMyBits::PackBlock16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  switch (Width) {
    case 8:
      return Narrow16To8(Count, Src, Dst);
    case 16:
      return CopyRaw16(Count, Src, Dst);
    default:
      return PackBits16(Count, Width, Src, Dst);
  }
}

void TMyBits::PackBlock24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  switch (Width) {
    case 8:
      return Narrow24To8(Count, Src, Dst);
    case 16:
      return Narrow24To16(Count, Src, Dst);
    case 24:
      return CopyRaw24(Count, Src, Dst);
    default:
      return PackBits24(Count, Width, Src, Dst);
  }
}

void TMyBits::PackBlock32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  switch (Width) {
    case 8:
      return Narrow32To8(Count, Src, Dst);
    case 16:
      return Narrow32To16(Count, Src, Dst);
    case 24:
      return Narrow32To24(Count, Src, Dst);
    case 32:
      return CopyRaw32(Count, Src, Dst);
    default:
      return PackBits32(Count, Width, Src, Dst);
  }
}

void TMyBits::CopyRaw8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  CopyBytes(Count, 1, Src, Dst);
}
void TMyBits::CopyRaw16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  CopyBytes(Count, 2, Src, Dst);
}
void TMyBits::CopyRaw24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  CopyBytes(Count, 3, Src, Dst);
}
void TMyBits::CopyRaw32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  CopyBytes(Count, 4, Src, Dst);
}

void TMyBits::Narrow16To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<2, 1>(Count, Src, Dst);
}
void TMyBits::Narrow24To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<3, 1>(Count, Src, Dst);
}
void TMyBits::Narrow32To8(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<4, 1>(Count, Src, Dst);
}
void TMyBits::Narrow24To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<3, 2>(Count, Src, Dst);
}
void TMyBits::Narrow32To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<4, 2>(Count, Src, Dst);
}
void TMyBits::Narrow32To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  NarrowT<4, 3>(Count, Src, Dst);
}

void TMyBits::PackBits8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  PackBits<1>(Count, Width, Src, Dst);
}
void TMyBits::PackBits16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  PackBits<2>(Count, Width, Src, Dst);
}
void TMyBits::PackBits24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  PackBits<3>(Count, Width, Src, Dst);
}
void TMyBits::PackBits32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  PackBits<4>(Count, Width, Src, Dst);
}

void TMyBits::AddDeltas8To16(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<1, 2>(Count, Src, Dst, Base);
}
void TMyBits::AddDeltas8To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<1, 3>(Count, Src, Dst, Base);
}
void TMyBits::AddDeltas16To24(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<2, 3>(Count, Src, Dst, Base);
}
void TMyBits::AddDeltas8To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<1, 4>(Count, Src, Dst, Base);
}
void TMyBits::AddDeltas16To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<2, 4>(Count, Src, Dst, Base);
}
void TMyBits::AddDeltas24To32(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  AddDeltasT<3, 4>(Count, Src, Dst, Base);
}

void TMyBits::UnpackBits8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                          std::int32_t Base) {
  UnpackBits<1>(Count, Width, Src, Dst, Base);
}
void TMyBits::UnpackBits16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  UnpackBits<2>(Count, Width, Src, Dst, Base);
}
void TMyBits::UnpackBits24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  UnpackBits<3>(Count, Width, Src, Dst, Base);
}
void TMyBits::UnpackBits32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  UnpackBits<4>(Count, Width, Src, Dst, Base);
}

}  // namespace zorvik
