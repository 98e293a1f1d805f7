#include "app/ListFile.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

using Lines = std::vector<std::string>;

TEST(SplitListText, LineEndsTrimmingAndBlankLines) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\r\n\n \r", {}},
      {"@zorviklist1\r\na.wav\r\n", {"@zorviklist1", "a.wav"}},
      {"@zorviklist1\na.wav\nb.ncw", {"@zorviklist1", "a.wav", "b.ncw"}},
      {"@zorviklist1\ra.wav\rb.ncw\r", {"@zorviklist1", "a.wav", "b.ncw"}},
      {"\n\n  \t@zorviklist2 \t\r\n\r\n\ta b.wav  \n\n", {"@zorviklist2", "a b.wav"}},
      {"\x01\x1f" "x.wav\x7f\x20", {"x.wav\x7f"}},
      {"\xEF\xBB\xBF@zorviklist1\n", {"\xEF\xBB\xBF@zorviklist1"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitListText(c.text), c.lines) << c.text;
    EXPECT_FALSE(FirstLineWithNul(c.text)) << c.text;
  }
}

// A NUL byte ends nothing: its line, counted as an editor counts lines (CR
// LF is one line end, blank lines count), is found wherever it stands.
TEST(FirstLineWithNul, NamesTheFirstLineThatHoldsOne) {
  using namespace std::string_literals;
  struct Case {
    std::string text;
    std::size_t number;
    std::string line;
  };
  const Case cases[] = {
      {"@zorviklist1\r\na.wav\0c.wav\r\n"s, 2, "a.wav\0c.wav"s},
      {"@zorviklist1\n\n\r\n\0\nb.wav\n\0"s, 4, "\0"s},
      {"@zorviklist1\rx.wav\r \0 "s, 3, " \0 "s},
  };
  for (const Case& c : cases) {
    const auto found = FirstLineWithNul(c.text);
    ASSERT_TRUE(found) << c.text;
    EXPECT_EQ(found->Number, c.number) << c.text;
    EXPECT_EQ(found->Text, c.line) << c.text;
  }
}

// A list that cannot be read is named with the reason: the system's, or that
// it is no regular file (a directory, which POSIX opens; Windows refuses it).
TEST(ReadListFile, AListThatCannotBeOpenedIsNamedWithTheReason) {
  TempDir dir;
  const std::string missing = dir / "missing.txt";
  struct Case {
    std::string name;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {missing, "'" + missing + "': No such file or directory"},
#if !defined(_WIN32)
      {dir.Path(), "'" + dir.Path() + "': not a regular file"},
#endif
  };
  for (const Case& c : cases) {
    try {
      ReadListFile(c.name);
      ADD_FAILURE() << c.name << " read";
    } catch (const Error& e) {
      EXPECT_STREQ(e.what(), "Can't open list file") << c.name;
      EXPECT_EQ(e.Detail(), c.detail) << c.name;
    }
  }
}

}  // namespace
}  // namespace zorvik::test
