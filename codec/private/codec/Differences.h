#pragma once
// The differences of consecutive samples of one channel block, with their
// extremes: the encoder's first step for each channel block.

#include <cstdint>

namespace zorvik {

// Dst[t] = Src[t + 1] - Src[t] for t below Count, wrapped to the sample width
// of kBytes bytes, and Dst[Count] = 0. Max and Min are the largest and the
// smallest difference as signed numbers of that width (with Count 0, the
// smallest and the largest such number). Src holds Count + 1 samples.
template <unsigned kBytes>
void DeltaMinMaxOf(const std::uint8_t* Src, std::int32_t Count, std::uint8_t* Dst, std::int32_t& Max,
                   std::int32_t& Min);

extern template void DeltaMinMaxOf<1>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&,
                                      std::int32_t&);
extern template void DeltaMinMaxOf<2>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&,
                                      std::int32_t&);
extern template void DeltaMinMaxOf<3>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&,
                                      std::int32_t&);
extern template void DeltaMinMaxOf<4>(const std::uint8_t*, std::int32_t, std::uint8_t*, std::int32_t&,
                                      std::int32_t&);

}  // namespace zorvik
