#pragma once
// Stereo frames of 3-byte samples split into their two channels and joined
// again, two frames to a pair of words (see codec/WordVector.h).

#include <cstddef>
#include <cstdint>

namespace zorvik {

// The left and right samples of `frames` frames at src, into `frames`
// samples at left and at right.
void SplitStereo24(const std::uint8_t* src, std::size_t frames, std::uint8_t* left, std::uint8_t* right);

// The inverse: `frames` frames at out from the samples at left and right.
void JoinStereo24(const std::uint8_t* left, const std::uint8_t* right, std::size_t frames, std::uint8_t* out);

}  // namespace zorvik
