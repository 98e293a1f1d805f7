// TMyBits: the packed payload layout of NCW blocks, and the byte-aligned
// short cuts (plain copies, narrowing copies, running sums over whole bytes)
// that give the same bytes as the bit path at their widths, only faster.

#include "codec/BitProcess3.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "codec/SampleElement.h"
#include "codec/UnpackAvx2.h"
#include "codec/UnpackKernels.h"
#include "codec/WordVector.h"

namespace zorvik {
namespace {

using PackFn = void (*)(std::int32_t, const std::uint8_t*, std::uint8_t*);

// The bit packers and unpackers are built for every width at compile time:
// with a constant width, a group of 8 values (exactly kWidth bytes) has all
// its shifts and offsets fixed, and the loops carry no branch per value.
// Values go two at a time where they can: a pair of elements is one load,
// a pair of values one word, a pair of samples one store.

// The low kCount bytes (fewer than 8) of v at p, little-endian, in the
// fewest stores.
template <unsigned kCount>
void StoreLowBytes(std::uint8_t* p, std::uint64_t v) {
  static_assert(kCount < 8);
  if constexpr (kCount >= 4) {
    StoreWord<std::uint32_t>(p, static_cast<std::uint32_t>(v));
    StoreLowBytes<kCount - 4>(p + 4, v >> 32);
  } else if constexpr (kCount >= 2) {
    StoreWord<std::uint16_t>(p, static_cast<std::uint16_t>(v));
    StoreLowBytes<kCount - 2>(p + 2, v >> 16);
  } else if constexpr (kCount == 1) {
    p[0] = static_cast<std::uint8_t>(v);
  }
}

// Two consecutive elements, the first in the low 8 * kBytes bits. A pair of
// 3-byte elements is loaded as a whole word, 2 bytes beyond the pair.
template <unsigned kBytes>
std::uint64_t LoadPair(const std::uint8_t* p) {
  if constexpr (kBytes == 1) {
    return LoadWord<std::uint16_t>(p);
  } else if constexpr (kBytes == 2) {
    return LoadWord<std::uint32_t>(p);
  } else {
    return LoadWord(p);
  }
}

// Bytes from the start of a group of 8 elements that its loads read.
template <unsigned kBytes>
constexpr std::size_t kGroupReach = 6 * kBytes + (kBytes == 3 ? 8 : 2 * kBytes);

// Two elements as one value of 2 * kWidth bits: the low kWidth bits of
// each, the first one lowest (bits above the element are 0).
template <unsigned kBytes, unsigned kWidth>
std::uint64_t PackPair(const std::uint8_t* src) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << std::min(kWidth, 8 * kBytes)) - 1;
  const std::uint64_t pair = LoadPair<kBytes>(src);
  return (pair & kMask) | ((pair >> (8 * kBytes)) & kMask) << kWidth;
}

// Packs 8 elements into exactly kWidth bytes: four pairs at fixed bit
// offsets, each OR-ed into the one or two 64-bit words it falls in. No
// state passes from pair to pair, so the four are worked on side by side.
template <unsigned kBytes, unsigned kWidth>
void PackGroup(const std::uint8_t* src, std::uint8_t* dst) {
  std::array<std::uint64_t, 4> words{};
  const auto place = [&]<unsigned kPair>(std::integral_constant<unsigned, kPair>) {
    constexpr unsigned kBit = 2 * kWidth * kPair;
    const std::uint64_t pair = PackPair<kBytes, kWidth>(src + 2 * kBytes * kPair);
    words[kBit / 64] |= pair << (kBit % 64);
    if constexpr (kBit % 64 + 2 * kWidth > 64) words[kBit / 64 + 1] |= pair >> (64 - kBit % 64);
  };
  [&]<unsigned... kPair>(std::integer_sequence<unsigned, kPair...>) {
    (place(std::integral_constant<unsigned, kPair>{}), ...);
  }(std::make_integer_sequence<unsigned, 4>{});
  for (unsigned k = 0; k < kWidth / 8; ++k) StoreWord(dst + 8 * k, words[k]);
  if constexpr (kWidth % 8 != 0) StoreLowBytes<kWidth % 8>(dst + kWidth / 8 * 8, words[kWidth / 8]);
}

// Packs count values into whole bytes with a 64-bit accumulator; fewer than
// 32 bits wait in it between values, so adding 32 more never overflows it.
// Only complete bytes are stored, so nothing lands past the packed size.
template <unsigned kBytes, unsigned kWidth>
void PackRun(std::size_t count, const std::uint8_t* src, std::uint8_t* dst) {
  constexpr std::uint64_t kMask = (std::uint64_t{1} << kWidth) - 1;
  std::uint64_t acc = 0;
  unsigned pending = 0;
  for (std::size_t j = 0; j < count; ++j, src += kBytes) {
    acc |= (LoadSample<kBytes>(src) & kMask) << pending;
    pending += kWidth;
    if (pending >= 32) {
      StoreWord<std::uint32_t>(dst, static_cast<std::uint32_t>(acc));
      dst += 4;
      acc >>= 32;
      pending -= 32;
    }
  }
  for (unsigned k = 0; k < (pending + 7) / 8; ++k) dst[k] = static_cast<std::uint8_t>(acc >> (8 * k));
}

// Whole groups where their loads stay inside the elements, the rest (at
// most 8 values, or 9 of 3 bytes) one value at a time.
template <unsigned kBytes, unsigned kWidth>
void PackBitsT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst) {
  const std::size_t bytes = static_cast<std::size_t>(Count) * kBytes;
  const std::size_t groups = bytes >= kGroupReach<kBytes> ? (bytes - kGroupReach<kBytes>) / (8 * kBytes) + 1 : 0;
  for (std::size_t g = 0; g < groups; ++g) PackGroup<kBytes, kWidth>(Src + 8 * kBytes * g, Dst + kWidth * g);
  PackRun<kBytes, kWidth>(static_cast<std::size_t>(Count) - 8 * groups, Src + 8 * kBytes * groups,
                          Dst + kWidth * groups);
}

// The signed kWidth-bit value at bit `bit` of word (bit + kWidth <= 64).
template <unsigned kWidth>
std::uint32_t SignedField(std::uint64_t word, unsigned bit) {
  constexpr unsigned kTop = 64 - kWidth;
  return static_cast<std::uint32_t>(static_cast<std::int64_t>(word << (kTop - bit)) >> kTop);
}

// The signed kWidth-bit value at stream bit `bit`; loads the 8 bytes from
// the value's first byte (7 + 32 bits at most are needed).
template <unsigned kWidth>
std::uint32_t ValueAt(const std::uint8_t* src, std::size_t bit) {
  return SignedField<kWidth>(LoadWord(src + bit / 8), bit % 8);
}

// Adds two values onto the running total and stores both sums. The total
// waits for one addition per pair, not two. Two 3-byte samples go out as
// two overlapping 4-byte words where kSpill allows the byte beyond them
// (later samples go there), else as 6 bytes; the other widths store each
// sample in one access anyway.
template <unsigned kBytes, bool kSpill>
void SumPair(std::uint8_t* dst, std::uint32_t first, std::uint32_t second, std::uint32_t& total) {
  const std::uint32_t middle = total + first;
  total += first + second;
  if constexpr (kBytes == 3 && kSpill) {
    StoreWord<std::uint32_t>(dst, middle);
    StoreWord<std::uint32_t>(dst + 3, total);
  } else if constexpr (kBytes == 3) {
    StoreLowBytes<6>(dst, (middle & kSample24) | std::uint64_t{total} << 24);
  } else {
    StoreSample<kBytes>(dst, middle);
    StoreSample<kBytes>(dst + kBytes, total);
  }
}

// Sums the 8 values of a group (exactly kWidth bytes) onto total, storing
// each sum as a sample. A 32-bit total cut to the low kBytes bytes is the
// sum modulo 2^N at every width. Two values of up to 28 bits lie in the 8
// bytes from the first one's byte.
template <unsigned kBytes, unsigned kWidth, bool kSpill>
void UnpackGroup(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t& total) {
  if constexpr (2 * kWidth + 7 <= 64) {
#pragma GCC unroll 4
    for (unsigned j = 0; j < 8; j += 2) {
      const unsigned bit = j * kWidth;
      const std::uint64_t word = LoadWord(src + bit / 8);
      SumPair<kBytes, kSpill>(dst + j * kBytes, SignedField<kWidth>(word, bit % 8),
                              SignedField<kWidth>(word, bit % 8 + kWidth), total);
    }
  } else {
#pragma GCC unroll 8
    for (unsigned j = 0; j < 8; ++j) {
      total += ValueAt<kWidth>(src, j * kWidth);
      StoreSample<kBytes>(dst + j * kBytes, total);
    }
  }
}

// Whole groups, then the rest one value at a time. The total is a local:
// a store to dst could otherwise change it, as far as the compiler knows.
template <unsigned kBytes, unsigned kWidth, bool kSpill>
void UnpackValues(std::size_t n, const std::uint8_t* src, std::uint8_t* dst, std::uint32_t& total) {
  std::uint32_t sum = total;
  for (; n >= 8; n -= 8, src += kWidth, dst += 8 * kBytes) UnpackGroup<kBytes, kWidth, kSpill>(src, dst, sum);
  for (std::size_t j = 0; j < n; ++j) {
    sum += ValueAt<kWidth>(src, j * kWidth);
    StoreSample<kBytes>(dst + j * kBytes, sum);
  }
  total = sum;
}

// Reads Count - 1 values and sums them onto Base. Groups whose 8-byte loads
// stay inside the payload are read in place; the rest from a zero-padded
// copy, so that no byte after the payload is ever read. The groups read in
// place never hold the last sample, so they may store beyond their own.
template <unsigned kBytes, unsigned kWidth>
void UnpackBitsT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  constexpr std::size_t kReach = 7 * kWidth / 8 + 8;  // bytes a group's loads touch
  const std::size_t values = static_cast<std::size_t>(Count) - 1;
  const std::size_t payload = PackedBytes(values, kWidth);
  auto total = static_cast<std::uint32_t>(Base);
  StoreSample<kBytes>(Dst, total);
  Dst += kBytes;
  const std::size_t in_place = std::min(values / 8, payload >= kReach ? (payload - kReach) / kWidth + 1 : 0);
  UnpackValues<kBytes, kWidth, true>(8 * in_place, Src, Dst, total);
  // What is left is fewer than kReach bytes; its last load ends within 8 more.
  std::array<std::uint8_t, kReach + 8> tail{};
  const std::size_t done = kWidth * in_place;
  if (payload > done) std::memcpy(tail.data(), Src + done, payload - done);
  UnpackValues<kBytes, kWidth, false>(values - 8 * in_place, tail.data(), Dst + 8 * in_place * kBytes, total);
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr std::array<PackFn, 32> PackTable(std::index_sequence<kIndex...>) {
  return {&PackBitsT<kBytes, kIndex + 1>...};
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr std::array<UnpackBitsFn, 32> UnpackTable(std::index_sequence<kIndex...>) {
  return {&UnpackBitsT<kBytes, kIndex + 1>...};
}

template <unsigned kBytes>
constexpr auto kPortableUnpackers = UnpackTable<kBytes>(std::make_index_sequence<32>{});

// Width 1..32 picks entry Width - 1. The mask turns a width outside that
// range, which callers never pass, into a wrong result rather than a wild call.
std::size_t WidthIndex(std::int32_t Width) { return static_cast<std::size_t>(Width - 1) & 31; }

template <unsigned kBytes>
void PackBits(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst) {
  static constexpr auto kTable = PackTable<kBytes>(std::make_index_sequence<32>{});
  kTable[WidthIndex(Width)](Count, Src, Dst);
}

// Differences of kDeltaBytes whole bytes, sign-extended and summed onto Base
// in a 32-bit total, stored as samples of kSampleBytes.
template <unsigned kDeltaBytes, unsigned kSampleBytes>
void AddDeltasT(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  auto total = static_cast<std::uint32_t>(Base);
  StoreSample<kSampleBytes>(Dst, total);
  const auto values = static_cast<std::size_t>(Count) - 1;
  Dst += kSampleBytes;
  const auto delta = [&](std::size_t i) {
    return static_cast<std::uint32_t>(LoadSignedSample<kDeltaBytes>(Src + i * kDeltaBytes));
  };
  std::size_t i = 0;
  // A pair with a sample after it may store beyond itself.
#pragma GCC unroll 4
  for (; i + 3 <= values; i += 2) SumPair<kSampleBytes, true>(Dst + i * kSampleBytes, delta(i), delta(i + 1), total);
  if (i + 2 <= values) {
    SumPair<kSampleBytes, false>(Dst + i * kSampleBytes, delta(i), delta(i + 1), total);
  } else if (i < values) {
    StoreSample<kSampleBytes>(Dst + i * kSampleBytes, total + delta(i));
  }
}

// The byte sums, by the deltas' bytes and the samples' bytes (each less one),
// where the samples are wider than the deltas.
constexpr std::array<std::array<UnpackBitsFn, 4>, 3> kByteSums = {{
    {nullptr, &AddDeltasT<1, 2>, &AddDeltasT<1, 3>, &AddDeltasT<1, 4>},
    {nullptr, nullptr, &AddDeltasT<2, 3>, &AddDeltasT<2, 4>},
    {nullptr, nullptr, nullptr, &AddDeltasT<3, 4>},
}};

// The fastest unpacker that this processor runs: an AVX2 kernel where there
// is one; else at whole-byte widths narrower than the sample the byte sums;
// else the portable bit unpacker.
UnpackBitsFn FastestUnpacker(unsigned bytes, std::int32_t width, bool avx2) {
  if (avx2) {
    if (const UnpackBitsFn fast = Avx2Unpacker(bytes, width)) return fast;
  }
  if (width % 8 == 0 && static_cast<unsigned>(width / 8) < bytes) {
    return kByteSums[static_cast<std::size_t>(width / 8 - 1)][bytes - 1];
  }
  return PortableUnpacker(bytes, width);
}

using UnpackerTable = std::array<std::array<UnpackBitsFn, 32>, 4>;

// Asks the processor once, on first use, and fills the whole table then.
const UnpackerTable& ChosenUnpackers() {
  static const UnpackerTable kTable = [] {
    const bool avx2 = ProcessorHasAvx2();
    UnpackerTable table{};
    for (unsigned bytes = 1; bytes <= 4; ++bytes) {
      for (std::int32_t width = 1; width <= 32; ++width) {
        table[bytes - 1][WidthIndex(width)] = FastestUnpacker(bytes, width, avx2);
      }
    }
    return table;
  }();
  return kTable;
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

UnpackBitsFn PortableUnpacker(unsigned bytes, std::int32_t width) {
  switch (bytes) {
    case 1:
      return kPortableUnpackers<1>[WidthIndex(width)];
    case 2:
      return kPortableUnpackers<2>[WidthIndex(width)];
    case 3:
      return kPortableUnpackers<3>[WidthIndex(width)];
    default:
      return kPortableUnpackers<4>[WidthIndex(width)];
  }
}

UnpackBitsFn ChosenUnpacker(unsigned bytes, std::int32_t width) {
  return ChosenUnpackers()[(bytes - 1) & 3][WidthIndex(width)];
}

// Unpacking: raw blocks are one copy; deltas go to the unpacker chosen for
// this processor.

void TMyBits::UnpackBlock8(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                           std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw8(Count, Src, Dst);
  ChosenUnpacker(1, Width)(Count, Src, Dst, Base);
}

void TMyBits::UnpackBlock16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw16(Count, Src, Dst);
  ChosenUnpacker(2, Width)(Count, Src, Dst, Base);
}

void TMyBits::UnpackBlock24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw24(Count, Src, Dst);
  ChosenUnpacker(3, Width)(Count, Src, Dst, Base);
}

void TMyBits::UnpackBlock32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::int32_t Base,
                            std::uint8_t* Dst, bool Delta) {
  if (!Delta) return CopyRaw32(Count, Src, Dst);
  ChosenUnpacker(4, Width)(Count, Src, Dst, Base);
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
  kPortableUnpackers<1>[WidthIndex(Width)](Count, Src, Dst, Base);
}
void TMyBits::UnpackBits16(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  kPortableUnpackers<2>[WidthIndex(Width)](Count, Src, Dst, Base);
}
void TMyBits::UnpackBits24(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  kPortableUnpackers<3>[WidthIndex(Width)](Count, Src, Dst, Base);
}
void TMyBits::UnpackBits32(std::int32_t Count, std::int32_t Width, const std::uint8_t* Src, std::uint8_t* Dst,
                           std::int32_t Base) {
  kPortableUnpackers<4>[WidthIndex(Width)](Count, Src, Dst, Base);
}

}  // namespace zorvik
