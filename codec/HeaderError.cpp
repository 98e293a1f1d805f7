/*
 * Builds the wrong-header error and comma-grouped decimal text.
 */
#include "codec/HeaderError.h"

namespace zorvik {

Error WrongHeader(const std::string& What) { return Error("Wrong file header (" + What + ")"); }

std::string Grouped(std::uint64_t Number) {
  std::string digits = std::to_string(Number);
  // Working from the right keeps pending positions valid: 1234567 gets commas at 4, then 1.
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

}  // namespace zorvik
