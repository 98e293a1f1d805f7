// The AVX2 unpackers. A group of 8 values of W bits is exactly W bytes, and
// value j of every group starts at bit (j * W) % 8 of byte (j * W) / 8 of its
// group; for W <= 25 the 4 bytes from there hold the whole value. One
// register thus takes a group: each 32-bit lane gathers its value's 4 bytes
// (a byte shuffle), shifts the value to the top and back down with its sign,
// and a prefix sum over the 8 lanes turns the values into samples.
//
// Only x86-64 builds with GCC or Clang outside Windows have the kernels:
// GCC on Windows does not align the stack for 32-byte registers, which the
// spills of these functions would need.

#include "codec/UnpackAvx2.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <utility>

#include "codec/SampleElement.h"

#define ZORVIK_AVX2 __attribute__((target("avx2")))

namespace zorvik {
namespace {

constexpr std::size_t PackedBytes(std::size_t count, unsigned width) { return (count * width + 7) / 8; }

// The low half of the register holds the group's first 16 bytes, the high
// half the 16 from value 4's byte, (4 * W) / 8 = W / 2: each half then holds
// the windows of its 4 values (the last one ends by byte 12 for W <= 25).
template <unsigned kWidth>
constexpr std::size_t kHighHalfByte = kWidth / 2;

// Bytes from the start of a group that its loads touch.
template <unsigned kWidth>
constexpr std::size_t kGroupReach = kHighHalfByte<kWidth> + 16;

// vpshufb indices that put value j's 4-byte window into lane j.
template <unsigned kWidth>
constexpr std::array<std::uint8_t, 32> kWindows = [] {
  std::array<std::uint8_t, 32> indices{};
  for (unsigned j = 0; j < 8; ++j) {
    const unsigned first = j * kWidth / 8 - (j < 4 ? 0 : kHighHalfByte<kWidth>);
    for (unsigned k = 0; k < 4; ++k) indices[4 * j + k] = static_cast<std::uint8_t>(first + k);
  }
  return indices;
}();

// The left shift of each lane that puts its value's top bit at bit 31.
template <unsigned kWidth>
constexpr std::array<std::int32_t, 8> kLifts = [] {
  std::array<std::int32_t, 8> shifts{};
  for (unsigned j = 0; j < 8; ++j) shifts[j] = static_cast<std::int32_t>(32 - kWidth - j * kWidth % 8);
  return shifts;
}();

// vpshufb indices that keep the low 2 or 3 bytes of each lane, packed at the
// bottom of each half (the rest of the half zero).
template <unsigned kBytes>
constexpr std::array<std::uint8_t, 32> kNarrow = [] {
  std::array<std::uint8_t, 32> indices{};
  std::fill(indices.begin(), indices.end(), std::uint8_t{0x80});
  for (unsigned half = 0; half < 2; ++half) {
    for (unsigned j = 0; j < 4; ++j) {
      for (unsigned k = 0; k < kBytes; ++k) indices[16 * half + kBytes * j + k] = static_cast<std::uint8_t>(4 * j + k);
    }
  }
  return indices;
}();

template <class Array>
ZORVIK_AVX2 __m256i Constant(const Array& values) {
  static_assert(sizeof values == 32);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.data()));
}

// The 8 samples of the group at src: its values summed onto total, which
// moves on to the last of them. The total is kept in every lane; the
// group's own sum is added to it apart from the samples, so that a group
// waits for the one before it by a single addition.
template <unsigned kWidth>
ZORVIK_AVX2 __m256i SumGroup(const std::uint8_t* src, __m256i& total) {
  static_assert(kWidth >= 1 && kWidth <= 25, "a value and its bit offset must fit 32 bits");
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kHighHalfByte<kWidth>));
  const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
  const __m256i lifted = _mm256_sllv_epi32(_mm256_shuffle_epi8(bytes, Constant(kWindows<kWidth>)),
                                           Constant(kLifts<kWidth>));
  // Prefix sums within each half: lane pairs (a shift of each 64-bit lane),
  // then the first pair's sum onto the second pair.
  __m256i sums = _mm256_srai_epi32(lifted, 32 - kWidth);
  sums = _mm256_add_epi32(sums, _mm256_slli_epi64(sums, 32));
  sums = _mm256_add_epi32(sums, _mm256_blend_epi32(_mm256_setzero_si256(), _mm256_shuffle_epi32(sums, 0x55), 0xCC));
  // Each half's sum in all its lanes, and the same with the halves swapped:
  // the low half's sum goes onto the high half's lanes, both onto the total.
  const __m256i half_sums = _mm256_shuffle_epi32(sums, 0xFF);
  const __m256i swapped = _mm256_permute2x128_si256(half_sums, half_sums, 0x01);
  sums = _mm256_add_epi32(sums, _mm256_blend_epi32(_mm256_setzero_si256(), swapped, 0xF0));
  const __m256i samples = _mm256_add_epi32(sums, total);
  total = _mm256_add_epi32(total, _mm256_add_epi32(half_sums, swapped));
  return samples;
}

// Samples stored straight into the output need this many of them left from
// the group's first: 3-byte samples go out as one 32-byte store, 8 bytes
// beyond the group's 24, which later samples overwrite.
template <unsigned kBytes>
constexpr std::size_t kStoreReach = kBytes == 3 ? 11 : 8;

// The 8 samples as 2- or 3-byte elements at dst (kStoreReach samples' room).
template <unsigned kBytes>
ZORVIK_AVX2 void StoreGroup(std::uint8_t* dst, __m256i samples) {
  const __m256i narrow = _mm256_shuffle_epi8(samples, Constant(kNarrow<kBytes>));
  if constexpr (kBytes == 2) {
    // Each half's 8 bytes are its first quadword.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(_mm256_permute4x64_epi64(narrow, 0x08)));
  } else {
    // Each half's 12 bytes are its first three doublewords.
    const __m256i packed = _mm256_permutevar8x32_epi32(narrow, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), packed);
  }
}

// The first `count` (at most 8) samples, and nothing beyond them.
template <unsigned kBytes>
ZORVIK_AVX2 void StoreFirst(std::uint8_t* dst, __m256i samples, std::size_t count) {
  std::array<std::uint8_t, 32> group;
  StoreGroup<kBytes>(group.data(), samples);
  std::memcpy(dst, group.data(), count * kBytes);
}

// Groups whose loads and stores stay inside the payload and the output work
// in place; the rest (fewer than kGroupReach bytes, or a few groups before
// the end of the output) from a zero-padded copy of the payload's end, the
// last samples through a buffer. No byte after the payload is read.
template <unsigned kBytes, unsigned kWidth>
ZORVIK_AVX2 void UnpackBitsAvx2T(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  constexpr std::size_t kReach = kGroupReach<kWidth>;
  constexpr std::size_t kEndBytes = std::max(kReach, PackedBytes(kStoreReach<kBytes> + 7, kWidth));
  const std::size_t values = static_cast<std::size_t>(Count) - 1;
  const std::size_t payload = PackedBytes(values, kWidth);
  StoreSample<kBytes>(Dst, static_cast<std::uint32_t>(Base));
  Dst += kBytes;
  __m256i total = _mm256_set1_epi32(Base);
  const std::size_t loads_fit = payload >= kReach ? (payload - kReach) / kWidth + 1 : 0;
  const std::size_t stores_fit = values >= kStoreReach<kBytes> ? (values - kStoreReach<kBytes>) / 8 + 1 : 0;
  const std::size_t in_place = std::min(loads_fit, stores_fit);
  for (std::size_t g = 0; g < in_place; ++g) {
    StoreGroup<kBytes>(Dst + 8 * kBytes * g, SumGroup<kWidth>(Src + kWidth * g, total));
  }
  // At most kEndBytes are left; the last group's loads end kReach further.
  std::array<std::uint8_t, kEndBytes + kReach> end{};
  const std::size_t done = kWidth * in_place;
  if (payload > done) std::memcpy(end.data(), Src + done, payload - done);
  const std::uint8_t* src = end.data();
  std::uint8_t* dst = Dst + 8 * kBytes * in_place;
  for (std::size_t left = values - 8 * in_place; left > 0; src += kWidth, dst += 8 * kBytes) {
    const __m256i samples = SumGroup<kWidth>(src, total);
    const std::size_t count = std::min<std::size_t>(left, 8);
    if (left >= kStoreReach<kBytes>) {
      StoreGroup<kBytes>(dst, samples);
    } else {
      StoreFirst<kBytes>(dst, samples, count);
    }
    left -= count;
  }
}

template <unsigned kBytes, std::size_t... kIndex>
constexpr std::array<UnpackBitsFn, sizeof...(kIndex)> Avx2Table(std::index_sequence<kIndex...>) {
  return {&UnpackBitsAvx2T<kBytes, kIndex + 1>...};
}

}  // namespace

bool ProcessorHasAvx2() {
  static const bool kHas = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return kHas;
}

UnpackBitsFn Avx2Unpacker(unsigned bytes, std::int32_t width) {
  static constexpr auto k16 = Avx2Table<2>(std::make_index_sequence<16>{});
  static constexpr auto k24 = Avx2Table<3>(std::make_index_sequence<24>{});
  if (width < 1) return nullptr;
  const auto index = static_cast<std::size_t>(width - 1);
  if (bytes == 2 && index < k16.size()) return k16[index];
  if (bytes == 3 && index < k24.size()) return k24[index];
  return nullptr;
}

}  // namespace zorvik

#else

namespace zorvik {

bool ProcessorHasAvx2() { return false; }

UnpackBitsFn Avx2Unpacker(unsigned, std::int32_t) { return nullptr; }

}  // namespace zorvik

#endif
