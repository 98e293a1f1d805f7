// Control characters in names are shown escaped; everything else as it is.

#include "console/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik::test {
namespace {

TEST(ShownText, EscapesControlCharactersOnly) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain/name.wav", "plain/name.wav"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      // UTF-8 letters pass; a C1 control in UTF-8 (U+009B) is escaped byte
      // by byte; a lone C2 lead byte or one before a letter passes.
      {"Fl\xc3\xbcgel \xe2\x99\xaa", "Fl\xc3\xbcgel \xe2\x99\xaa"},
      {"x\xc2\x9b" "1m", "x\\xC2\\x9B1m"},
      {"\xc2\xa9 \xc2", "\xc2\xa9 \xc2"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zorvik::test
