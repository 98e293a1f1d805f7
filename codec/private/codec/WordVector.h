#pragma once
// Short vectors of 64-bit words for the kernels of 3-byte samples, in the
// vector extensions of GCC and Clang: SSE2 on x86-64, NEON on ARM, plain
// words where a target has neither. A 3-byte sample does not fill a lane of
// its own, so these kernels load whole words of two samples and widen or
// narrow them with shifts and masks. They keep to what every such target
// does in one instruction: shifts by a constant, masks, and arithmetic and
// comparisons lane by lane; a byte shuffle would be a long scalar sequence
// on plain SSE2. A vector is reinterpreted (__builtin_bit_cast) only for work
// lane by lane, which is the same whatever the host's byte order.

#include <cstddef>
#include <cstdint>

#include "codec/SampleElement.h"

// Kernels pass these vectors by value. On a 32-bit x86 target without SSE,
// GCC warns at every such function and call that code built with SSE would
// pass them differently; the kernels' helpers are inline and never called
// across builds, so the build turns that warning off for the kernel files
// that include this header (codec/CMakeLists.txt), and for no other file.

namespace zorvik {

using Words2 = std::uint64_t __attribute__((vector_size(16)));
using SignedLanes4 = std::int32_t __attribute__((vector_size(16)));
using Floats4 = float __attribute__((vector_size(16)));

// Lane by lane (a float minimum or maximum instruction).
inline Floats4 Larger(Floats4 a, Floats4 b) { return a > b ? a : b; }
inline Floats4 Smaller(Floats4 a, Floats4 b) { return a < b ? a : b; }

// The low three bytes of a word: one sample.
inline constexpr std::uint64_t kSample24 = 0xFFFFFF;

// Two words of 8 bytes each, the first at p and the second `stride` bytes on.
inline Words2 LoadWords2(const std::uint8_t* p, std::size_t stride) {
  return Words2{LoadWord(p), LoadWord(p + stride)};
}

// The inverse: the first word is stored before the second, so a second word
// that overlaps the first one's spare bytes replaces them.
inline void StoreWords2(std::uint8_t* p, std::size_t stride, Words2 words) {
  StoreWord(p, words[0]);
  StoreWord(p + stride, words[1]);
}

// Words of two samples each (in their low six bytes), [a0 a1] and [b0 b1],
// become [a0 b0] and [a1 b1]: a stereo frame from two channels, or back.
inline void Transpose24(Words2& a, Words2& b) {
  const Words2 first = (a & kSample24) | (b & kSample24) << 24;
  b = ((a >> 24) & kSample24) | (b & kSample24 << 24);
  a = first;
}

// The two 3-byte fields of each word of `later` less those of `earlier`,
// each wrapped to 24 bits. The top bit of each field is set in the one and
// cleared in the other, so that no borrow crosses into the next field, and
// then given its true value: subtraction within a register.
inline Words2 SubtractFields24(Words2 later, Words2 earlier) {
  constexpr std::uint64_t kTops = std::uint64_t{1} << 23 | std::uint64_t{1} << 47;
  return ((later | kTops) - (earlier & ~kTops)) ^ (~(later ^ earlier) & kTops);
}

}  // namespace zorvik
