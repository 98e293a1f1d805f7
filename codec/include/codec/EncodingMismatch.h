#pragma once
// The encoder's refusal of its own output: a coded block, or the head, that
// does not decode to what it was made from. Every block is proven before it
// is written, so a caller that catches this knows the file it was writing is
// incomplete and not to be kept. The message names the first place that
// differs.

#include "platform/Error.h"

namespace zorvik {

class EncodingMismatch : public Error {
 public:
  using Error::Error;
};

}  // namespace zorvik
