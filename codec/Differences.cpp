// Differences of consecutive samples and their extremes, in one pass.

#include "codec/Differences.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>
#include <type_traits>

#include "codec/SampleElement.h"
#include "codec/WordVector.h"

namespace zorvik {
namespace {

// The arithmetic lane of a sample width: a sample of 1, 2 or 4 bytes is
// its own lane; a 3-byte sample sits in the top bits of a 32-bit lane. Either
// way a lane difference wraps exactly at the sample width and compares as a
// signed number, so the loops below carry no branch, and lanes as narrow as
// the samples let the compiler do 16 or 8 of them per vector instruction.
template <unsigned kBytes>
struct DeltaLane {
  using Unsigned =
      std::conditional_t<kBytes == 1, std::uint8_t, std::conditional_t<kBytes == 2, std::uint16_t, std::uint32_t>>;
  using Signed = std::make_signed_t<Unsigned>;
  static constexpr unsigned kShift = 8 * (sizeof(Unsigned) - kBytes);
  static Unsigned Load(const std::uint8_t* p) { return static_cast<Unsigned>(LoadSample<kBytes>(p) << kShift); }
};

// The extremes so far, as lanes; they start at the opposite ends of the lane.
template <unsigned kBytes>
struct Extremes {
  using Signed = typename DeltaLane<kBytes>::Signed;
  Signed max = std::numeric_limits<Signed>::min();
  Signed min = std::numeric_limits<Signed>::max();
};

// The differences from position `first` to count - 1, one lane at a time.
// The extremes are kept in locals: a store to Dst could otherwise change
// them, as far as the compiler knows, and the loop would not vectorise.
template <unsigned kBytes>
void AddDifferences(const std::uint8_t* Src, std::size_t first, std::size_t count, std::uint8_t* Dst,
                    Extremes<kBytes>& extremes) {
  using Lane = DeltaLane<kBytes>;
  using Signed = typename Lane::Signed;
  Signed max = extremes.max;
  Signed min = extremes.min;
  for (std::size_t t = first; t < count; ++t) {
    const auto d =
        static_cast<typename Lane::Unsigned>(Lane::Load(Src + (t + 1) * kBytes) - Lane::Load(Src + t * kBytes));
    max = std::max(max, static_cast<Signed>(d));
    min = std::min(min, static_cast<Signed>(d));
    StoreSample<kBytes>(Dst + t * kBytes, static_cast<std::uint32_t>(d) >> Lane::kShift);
  }
  extremes.max = max;
  extremes.min = min;
}

// Three-byte samples do not vectorise as single bytes: eight differences a
// round, in two steps of two words, each word the differences of two
// samples taken in place (see SubtractFields24). For the extremes they are
// widened into the lanes of DeltaLane<3> and compared as floats, which hold
// every lane value exactly (a multiple of 256 below 2^31): SSE2 has a float
// minimum and maximum, but no signed 32-bit one. Returns the number of
// differences done; a round reads 2 bytes past its last sample, so the last
// few are left over.
std::size_t VectorDifferences24(const std::uint8_t* Src, std::size_t count, std::uint8_t* Dst,
                                Extremes<3>& extremes) {
  Floats4 max = Floats4{} - 0x1p31f;
  Floats4 min = Floats4{} + (0x1p31f - 256);
  std::size_t t = 0;
  for (; 3 * t + 29 <= 3 * (count + 1); t += 8) {
    Floats4 values[2];
    for (unsigned k = 0; k < 2; ++k) {
      const std::size_t at = t + 4 * k;
      const Words2 d = SubtractFields24(LoadWords2(Src + 3 * at + 3, 6), LoadWords2(Src + 3 * at, 6));
      StoreWords2(Dst + 3 * at, 6, d);
      const Words2 lanes = ((d << 8) & (kSample24 << 8)) | ((d << 16) & (kSample24 << 40));
      values[k] = __builtin_convertvector(__builtin_bit_cast(SignedLanes4, lanes), Floats4);
    }
    // Merged before they meet the running extremes: a shorter chain.
    max = Larger(Larger(values[0], values[1]), max);
    min = Smaller(Smaller(values[0], values[1]), min);
  }
  for (unsigned k = 0; k < 4; ++k) {
    extremes.max = std::max(extremes.max, static_cast<std::int32_t>(max[k]));
    extremes.min = std::min(extremes.min, static_cast<std::int32_t>(min[k]));
  }
  return t;
}

}  // namespace

// The arithmetic shift of the extremes undoes the lane's placement (and
// turns the starting extremes into the smallest and largest value of the width).
template <unsigned kBytes>
void DeltaMinMaxOf(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                   std::int32_t& Min) {
  const auto count = static_cast<std::size_t>(Count);
  Extremes<kBytes> extremes;
  std::size_t done = 0;
  if constexpr (kBytes == 3) done = VectorDifferences24(Src, count, Dst, extremes);
  AddDifferences<kBytes>(Src, done, count, Dst, extremes);
  StoreSample<kBytes>(Dst + count * kBytes, 0);
  Max = std::int32_t{extremes.max} >> DeltaLane<kBytes>::kShift;
  Min = std::int32_t{extremes.min} >> DeltaLane<kBytes>::kShift;
}

template void DeltaMinMaxOf<1>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);
template void DeltaMinMaxOf<2>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);
template void DeltaMinMaxOf<3>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);
template void DeltaMinMaxOf<4>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&, std::int32_t&);

}  // namespace zorvik
