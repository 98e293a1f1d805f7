// The AVX2 unpackers. A group of 8 values of W bits is exactly W bytes, and
// value j of every group starts at bit (j * W) % 8 of byte (j * W) / 8 of its
// group; for W <= 25 the 4 bytes from there hold the whole value. Each
// 32-bit lane of a register thus gathers a value's 4 bytes (a byte shuffle)
// and shifts the value to the top and back down with its sign; a prefix sum
// over the lanes turns the values into samples, a group of 8 per register
// (two, in 16-bit lanes, for 2-byte samples).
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

// vpshufb indices that put the 4-byte window of value j of a group into
// 32-bit lane j % 4 of a half: values from `low_first_value` in the low half,
// whose bytes start at the group's first, and from `high_first_value` in the
// high half, whose bytes start at the group's byte `high_first_byte`. Indices
// beyond a half's 16 bytes, which only ever lie beyond the value, read 0.
template <unsigned kWidth>
constexpr std::array<std::uint8_t, 32> Windows(unsigned low_first_value, unsigned high_first_value,
                                               unsigned high_first_byte) {
  std::array<std::uint8_t, 32> indices{};
  for (unsigned lane = 0; lane < 8; ++lane) {
    const unsigned j = (lane < 4 ? low_first_value : high_first_value) + lane % 4;
    const unsigned first = j * kWidth / 8 - (lane < 4 ? 0 : high_first_byte);
    for (unsigned k = 0; k < 4; ++k) {
      indices[4 * lane + k] = first + k < 16 ? static_cast<std::uint8_t>(first + k) : std::uint8_t{0x80};
    }
  }
  return indices;
}

// The left shifts that put the top bit of each lane's value at bit 31.
template <unsigned kWidth>
constexpr std::array<std::int32_t, 8> Lifts(unsigned low_first_value, unsigned high_first_value) {
  std::array<std::int32_t, 8> shifts{};
  for (unsigned lane = 0; lane < 8; ++lane) {
    const unsigned j = (lane < 4 ? low_first_value : high_first_value) + lane % 4;
    shifts[lane] = static_cast<std::int32_t>(32 - kWidth - j * kWidth % 8);
  }
  return shifts;
}

template <class Array>
ZORVIK_AVX2 __m256i Constant(const Array& values) {
  static_assert(sizeof values == 32);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values.data()));
}

// The values whose windows kWindows gathers, sign-extended to 32 bits.
template <unsigned kWidth, const std::array<std::uint8_t, 32>& kWindows, const std::array<std::int32_t, 8>& kLifts>
ZORVIK_AVX2 __m256i Values(__m256i bytes) {
  const __m256i lifted = _mm256_sllv_epi32(_mm256_shuffle_epi8(bytes, Constant(kWindows)), Constant(kLifts));
  return _mm256_srai_epi32(lifted, 32 - kWidth);
}

// 2-byte samples, sums modulo 2^16: two groups at a time, each in a half of
// one register of 16-bit lanes. Each half's 16 bytes are its group's (W <=
// 16); its values are gathered as 32-bit lanes, 0..3 and 4..7, and packed
// to 16 bits (a W-bit value fits without saturating), which puts them in order.
template <unsigned kWidth>
struct TwoGroups16 {
  static_assert(kWidth >= 1 && kWidth <= 16);
  static constexpr std::size_t kValues = 16;
  static constexpr std::size_t kReach = kWidth + 16;  // bytes from the step's start that it loads
  static constexpr auto kFirstWindows = Windows<kWidth>(0, 0, 0);
  static constexpr auto kSecondWindows = Windows<kWidth>(4, 4, 0);
  static constexpr auto kFirstLifts = Lifts<kWidth>(0, 0);
  static constexpr auto kSecondLifts = Lifts<kWidth>(4, 4);
  static constexpr auto kLastLane = [] {
    std::array<std::uint8_t, 32> indices{};
    for (unsigned k = 0; k < 32; ++k) indices[k] = static_cast<std::uint8_t>(14 + k % 2);
    return indices;
  }();

  ZORVIK_AVX2 static __m256i Samples(const std::uint8_t* src, __m256i& total) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kWidth));
    const __m256i bytes = _mm256_inserti128_si256(_mm256_castsi128_si256(first), second, 1);
    __m256i sums = _mm256_packs_epi32(Values<kWidth, kFirstWindows, kFirstLifts>(bytes),
                                      Values<kWidth, kSecondWindows, kSecondLifts>(bytes));
    sums = _mm256_add_epi16(sums, _mm256_slli_si256(sums, 2));
    sums = _mm256_add_epi16(sums, _mm256_slli_si256(sums, 4));
    sums = _mm256_add_epi16(sums, _mm256_slli_si256(sums, 8));
    // Each half's sum in all its lanes, and the same with the halves
    // swapped: the low half's sum goes onto the high half, both onto the
    // total. The total, kept in every lane, takes the step's sum apart from
    // the samples, so that a step waits for the one before by one addition.
    const __m256i half_sums = _mm256_shuffle_epi8(sums, Constant(kLastLane));
    const __m256i swapped = _mm256_permute2x128_si256(half_sums, half_sums, 0x01);
    sums = _mm256_add_epi16(sums, _mm256_blend_epi32(_mm256_setzero_si256(), swapped, 0xF0));
    const __m256i samples = _mm256_add_epi16(sums, total);
    total = _mm256_add_epi16(total, _mm256_add_epi16(half_sums, swapped));
    return samples;
  }

  ZORVIK_AVX2 static __m256i Lanes(std::int32_t value) { return _mm256_set1_epi16(static_cast<std::int16_t>(value)); }

  static constexpr std::size_t kStoreBytes = 32;
  ZORVIK_AVX2 static void Store(std::uint8_t* dst, __m256i samples) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), samples);
  }
};

// 3-byte samples, sums modulo 2^24 in 32-bit lanes: one group at a time,
// values 0..3 in the low half, 4..7 in the high one, whose 16 bytes start at
// value 4's byte, (4 * W) / 8 = W / 2 (value 7's window ends by byte 12 for
// W <= 25). The samples are narrowed to the low 12 bytes of each half.
template <unsigned kWidth>
struct OneGroup24 {
  static_assert(kWidth >= 1 && kWidth <= 24);
  static constexpr std::size_t kValues = 8;
  static constexpr std::size_t kReach = kWidth / 2 + 16;
  static constexpr auto kWindows = Windows<kWidth>(0, 4, kWidth / 2);
  static constexpr auto kLifts = Lifts<kWidth>(0, 4);
  // The low 3 bytes of each lane, packed at the bottom of each half.
  static constexpr auto kNarrow = [] {
    std::array<std::uint8_t, 32> indices{};
    std::fill(indices.begin(), indices.end(), std::uint8_t{0x80});
    for (unsigned k = 0; k < 24; ++k) {
      indices[16 * (k / 12) + k % 12] = static_cast<std::uint8_t>(k % 12 / 3 * 4 + k % 3);
    }
    return indices;
  }();

  ZORVIK_AVX2 static __m256i Samples(const std::uint8_t* src, __m256i& total) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + kWidth / 2));
    __m256i sums = Values<kWidth, kWindows, kLifts>(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1));
    sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 4));
    sums = _mm256_add_epi32(sums, _mm256_slli_si256(sums, 8));
    // The low half's sum (its lane 3) onto the high half; the step's sum
    // (lane 7) onto the total apart from the samples, as above.
    const __m256i half_sums = _mm256_shuffle_epi32(sums, 0xFF);
    sums = _mm256_add_epi32(sums, _mm256_permute2x128_si256(half_sums, half_sums, 0x08));
    const __m256i samples = _mm256_add_epi32(sums, total);
    total = _mm256_add_epi32(total, _mm256_permutevar8x32_epi32(sums, _mm256_set1_epi32(7)));
    return _mm256_shuffle_epi8(samples, Constant(kNarrow));
  }

  ZORVIK_AVX2 static __m256i Lanes(std::int32_t value) { return _mm256_set1_epi32(value); }

  // Each half's 12 bytes, as two 16-byte stores: 4 bytes beyond the 24.
  static constexpr std::size_t kStoreBytes = 28;
  ZORVIK_AVX2 static void Store(std::uint8_t* dst, __m256i samples) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(samples));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 12), _mm256_extracti128_si256(samples, 1));
  }
};

// The first `bytes` of a step's samples, and nothing beyond them.
template <class Step>
ZORVIK_AVX2 void StoreFirst(std::uint8_t* dst, __m256i samples, std::size_t bytes) {
  std::array<std::uint8_t, 32> step;
  Step::Store(step.data(), samples);
  std::memcpy(dst, step.data(), bytes);
}

// Steps whose loads and stores stay inside the payload and the
// output work in place; the rest (fewer than kReach bytes, or a few steps
// before the end of the output) from a zero-padded copy of the payload's
// end, the last samples through a buffer. No byte after the payload is read.
template <unsigned kBytes, class Step, unsigned kWidth>
ZORVIK_AVX2 void UnpackSteps(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  constexpr std::size_t kValues = Step::kValues;
  constexpr std::size_t kAdvance = kValues * kWidth / 8;
  constexpr std::size_t kReach = Step::kReach;
  constexpr std::size_t kRoom = (Step::kStoreBytes + kBytes - 1) / kBytes;  // samples a store needs
  constexpr std::size_t kEndBytes = std::max(kReach, PackedBytes(kRoom + kValues - 1, kWidth));
  const std::size_t values = static_cast<std::size_t>(Count) - 1;
  const std::size_t payload = PackedBytes(values, kWidth);
  StoreSample<kBytes>(Dst, static_cast<std::uint32_t>(Base));
  Dst += kBytes;
  __m256i total = Step::Lanes(Base);
  const std::size_t loads_fit = payload >= kReach ? (payload - kReach) / kAdvance + 1 : 0;
  const std::size_t stores_fit = values >= kRoom ? (values - kRoom) / kValues + 1 : 0;
  const std::size_t in_place = std::min(loads_fit, stores_fit);
  for (std::size_t s = 0; s < in_place; ++s) {
    Step::Store(Dst + kValues * kBytes * s, Step::Samples(Src + kAdvance * s, total));
  }
  // At most kEndBytes are left; the last step's loads end kReach further.
  std::array<std::uint8_t, kEndBytes + kReach> end{};
  const std::size_t done = kAdvance * in_place;
  if (payload > done) std::memcpy(end.data(), Src + done, payload - done);
  const std::uint8_t* src = end.data();
  std::uint8_t* dst = Dst + kValues * kBytes * in_place;
  for (std::size_t left = values - kValues * in_place; left > 0; src += kAdvance, dst += kValues * kBytes) {
    const __m256i samples = Step::Samples(src, total);
    const std::size_t count = std::min(left, kValues);
    if (left >= kRoom) {
      Step::Store(dst, samples);
    } else {
      StoreFirst<Step>(dst, samples, count * kBytes);
    }
    left -= count;
  }
}

template <unsigned kBytes, unsigned kWidth>
ZORVIK_AVX2 void UnpackBitsAvx2T(std::int32_t Count, const std::uint8_t* Src, std::uint8_t* Dst, std::int32_t Base) {
  if constexpr (kBytes == 2) {
    UnpackSteps<2, TwoGroups16<kWidth>, kWidth>(Count, Src, Dst, Base);
  } else {
    UnpackSteps<3, OneGroup24<kWidth>, kWidth>(Count, Src, Dst, Base);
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
