#pragma once
// The refusal of an NCW header that is damaged: its fields contradict each
// other or the block table, or no WAV file could state them. The text says
// what is wrong with the header's own numbers, grouped by thousands as in
// "header says 0 frames, its 117 blocks hold 59,393 to 59,904".

#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace zorvik {

// "Wrong file header (WHAT)".
Error WrongHeader(const std::string& What);

// 4294967295 as "4,294,967,295".
std::string Grouped(std::uint64_t Number);

}  // namespace zorvik
