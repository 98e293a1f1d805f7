// Fuzz target: splitting a list file's text into lines. Whatever the bytes,
// every line is non-empty, trimmed of characters 0 to 32 at both ends, holds
// no line end, and is a piece of the text; a NUL byte anywhere is found, on
// a line that holds it.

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
  Require(line.find_first_of("\r\n") == std::string::npos, "a line holds no line end");
  Require(text.find(line) != std::string_view::npos, "a line is a piece of the text");
}

}  // namespace
}  // namespace zorvik::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zorvik::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto with_nul = zorvik::FirstLineWithNul(text);
  Require(with_nul.has_value() == (text.find('\0') != std::string_view::npos), "a NUL byte is found");
  Require(!with_nul || (with_nul->Text.find('\0') != std::string::npos && with_nul->Number >= 1),
          "the line found holds the NUL byte");
  std::size_t found = 0;
  for (const std::string& line : zorvik::SplitListText(text)) {
    CheckLine(line, text);
    // Lines keep the order of the text.
    found = text.find(line, found);
    Require(found != std::string_view::npos, "lines come in the order of the text");
    found += line.size();
  }
  return 0;
}
