// Four frames a step: two vectors of two words, each word two samples. A
// word is loaded and stored as 8 bytes, 2 beyond its samples; the steps stop
// while those stay inside the buffers, and the last frames (1 to 4) are
// moved sample by sample. A word stored over the spare bytes of the one
// before replaces them, so the stores go in order.

#include "codec/Stereo24.h"

#include <cstring>

#include "codec/WordVector.h"

namespace zorvik {
namespace {

void MoveRest(std::size_t f, std::size_t frames, const std::uint8_t* from, std::size_t from_step,
              std::uint8_t* to, std::size_t to_step) {
  for (; f < frames; ++f) std::memcpy(to + f * to_step, from + f * from_step, 3);
}

}  // namespace

void SplitStereo24(const std::uint8_t* src, std::size_t frames, std::uint8_t* left, std::uint8_t* right) {
  std::size_t f = 0;
  for (; f + 5 <= frames; f += 4) {
    Words2 even = LoadWords2(src + 6 * f, 12);     // frames f and f + 2
    Words2 odd = LoadWords2(src + 6 * f + 6, 12);  // frames f + 1 and f + 3
    Transpose24(even, odd);                        // now the left samples and the right ones
    StoreWords2(left + 3 * f, 6, even);
    StoreWords2(right + 3 * f, 6, odd);
  }
  MoveRest(f, frames, src, 6, left, 3);
  MoveRest(f, frames, src + 3, 6, right, 3);
}

void JoinStereo24(const std::uint8_t* left, const std::uint8_t* right, std::size_t frames, std::uint8_t* out) {
  std::size_t f = 0;
  for (; f + 5 <= frames; f += 4) {
    Words2 lefts = LoadWords2(left + 3 * f, 6);
    Words2 rights = LoadWords2(right + 3 * f, 6);
    Transpose24(lefts, rights);  // now frames f and f + 2, and frames f + 1 and f + 3
    StoreWord(out + 6 * f, lefts[0]);
    StoreWord(out + 6 * f + 6, rights[0]);
    StoreWord(out + 6 * f + 12, lefts[1]);
    StoreWord(out + 6 * f + 18, rights[1]);
  }
  MoveRest(f, frames, left, 3, out, 6);
  MoveRest(f, frames, right, 3, out + 3, 6);
}

}  // namespace zorvik
