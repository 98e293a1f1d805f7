// Control characters and bytes that are no UTF-8 are shown escaped;
// everything else as it is.

#include "console/ShownText.h"

#include <gtest/gtest.h>

#include <string>

namespace zorvik::test {
namespace {

TEST(ShownText, EscapesControlCharactersAndInvalidUtf8Only) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain/name.wav", "plain/name.wav"},
      {"a\nb\rc\td", "a\\x0Ab\\x0Dc\\x09d"},
      {std::string("nul\0end", 7), "nul\\x00end"},
      {"\x1b[2J\x7f", "\\x1B[2J\\x7F"},
      // UTF-8 letters of two, three and four bytes pass; a C1 control in
      // UTF-8 (U+009B) is escaped byte by byte.
      {"Fl\xc3\xbcgel \xe2\x99\xaa \xf0\x9f\x8e\xb9", "Fl\xc3\xbcgel \xe2\x99\xaa \xf0\x9f\x8e\xb9"},
      {"x\xc2\x9b" "1m", "x\\xC2\\x9B1m"},
      // Bytes that are no UTF-8 are escaped one by one, and what follows
      // them is read afresh: a lone lead byte (at the end, or before an
      // ASCII letter), 0xFF, a lone continuation byte, a sequence cut short.
      {"\xc2\xa9 \xc2", "\xc2\xa9 \\xC2"},
      {"\xc3" "a\xff.wav", "\\xC3a\\xFF.wav"},
      {"\x80\xbf", "\\x80\\xBF"},
      {"\xe2\x99.wav", "\\xE2\\x99.wav"},
      // Overlong forms, a surrogate, and a code point past U+10FFFF.
      {"\xc0\xaf \xe0\x80\xaf", "\\xC0\\xAF \\xE0\\x80\\xAF"},
      {"\xed\xa0\x80", "\\xED\\xA0\\x80"},
      {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
      {"back\\slash", "back\\slash"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeControlCharacters(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace zorvik::test
