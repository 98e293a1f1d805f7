#pragma once
// The decoder's working memory of a closed reader, kept for the next reader
// that opens: a loop over many short files would otherwise pay for fresh
// pages at every file (the first use of each page is what costs), as the
// program, which keeps its parsers, does not. One block is kept, for the
// whole process, of at most kMaxSpareBytes.

#include <cstddef>

#include "codec/NCWParser3.h"

namespace zorvik::api {

constexpr std::size_t kMaxSpareBytes = std::size_t{64} << 20;

// Takes the parser's decode memory, kept when it is larger than the block kept.
void KeepDecodeMemory(TNCWParser& parser) noexcept;

// Hands the block kept, if any, to a parser that has none.
void LendDecodeMemory(TNCWParser& parser) noexcept;

}  // namespace zorvik::api
