/*
 * Checks how the text of a list file is cut into lines, comparing each input with the exact lines
 * expected from it.
 */
#include "app/ListFile.h"

#include <gtest/gtest.h>

namespace zorvik::test {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitListText, LineEndsTrimmingAndBlankLines) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // Control characters and spaces go from both ends, but 0x7F and a byte order mark stay. A NUL
  // ends the text; the explicit length 22 carries it into the string.
  const Case cases[] = {
      {"", {}},
      {" \t\r\n\n \r", {}},
      {"@zorviklist1\r\na.wav\r\n", {"@zorviklist1", "a.wav"}},
      {"@zorviklist1\na.wav\nb.ncw", {"@zorviklist1", "a.wav", "b.ncw"}},
      {"@zorviklist1\ra.wav\rb.ncw\r", {"@zorviklist1", "a.wav", "b.ncw"}},
      {"\n\n  \t@zorviklist2 \t\r\n\r\n\ta b.wav  \n\n", {"@zorviklist2", "a b.wav"}},
      {"\x01\x1f" "x.wav\x7f\x20", {"x.wav\x7f"}},
      {std::string("@zorviklist1\na.wav\n\0b.wav\n", 22), {"@zorviklist1", "a.wav"}},
      {"\xEF\xBB\xBF@zorviklist1\n", {"\xEF\xBB\xBF@zorviklist1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitListText(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace zorvik::test
