// Fuzz target: splitting a list file's text into lines. Whatever the bytes,
// every line is non-empty, trimmed of characters 0 to 32 at both ends, holds
// no line end, and comes from the text before its first NUL byte.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/ListFile.h"
#include "fuzz/FuzzSupport.h"

namespace zorvik::fuzz {
namespace {

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

void CheckLine(const std::string& line, std::string_view text) {
  Require(!line.empty(), "blank lines are dropped");
  Require(!IsBlank(line.front()) && !IsBlank(line.back()), "lines are trimmed");
  Require(line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "a line holds no line end or NUL");
  Require(text.find(line) != std::string_view::npos, "a line is a piece of the text");
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik::fuzz;
  const std::string_view whole(reinterpret_cast<const char*>(data), size);
  const std::string_view text = whole.substr(0, whole.find('\0'));
  std::size_t found = 0;
  for (const std::string& line : zorvik::SplitListText(whole)) {
    CheckLine(line, text);
    // Lines keep the order of the text.
    found = text.find(line, found);
    Require(found != std::string_view::npos, "lines come in the order of the text");
    found += line.size();
  }
  return 0;
}
