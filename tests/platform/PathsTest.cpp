/*
 * Checks the functions that cut a path into directory, name and extension, swap an extension, end
 * a directory with its delimiter and change the case of letters. The splitting cases sit in one
 * table, and each name runs through three functions, so the expected parts can be read side by
 * side. Where the platform's delimiters change the answer, the expectations are chosen at compile
 * time.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace zorvik::test {
namespace {

// The directory keeps its trailing delimiter and the extension its dot. An empty extension means
// no dot after the last delimiter, while "." means that the name ends in one.
struct PathCase {
  const char* name;
  const char* directory;
  const char* extension;
  const char* without_extension;
};

TEST(Paths, SplitsOnTheLastDelimiterAndTheLastDotAfterIt) {
  const PathCase cases[] = {
      {"PIANO.NCW", "", ".NCW", "PIANO"},
      {"dir/sub/x.wav", "dir/sub/", ".wav", "dir/sub/x"},
      {"dir.v2/name", "dir.v2/", "", "dir.v2/name"},
      {"a.b.c", "", ".c", "a.b"},
      {"/abs/.hidden", "/abs/", ".hidden", "/abs/"},
      {"trailing.", "", ".", "trailing"},
      {"dir/", "dir/", "", "dir/"},
      {"", "", "", ""},
#if defined(_WIN32)
      // "\" is the delimiter, "/" is taken as one too, ":" ends a drive part.
      {"C:\\dir.v2\\x.wav", "C:\\dir.v2\\", ".wav", "C:\\dir.v2\\x"},
      {"dir\\sub/x", "dir\\sub/", "", "dir\\sub/x"},
      {"C:PIANO.NCW", "C:", ".NCW", "C:PIANO"},
      {"a.b:c", "a.b:", "", "a.b:c"},
#else
      // "\" and ":" are ordinary characters of a name.
      {"dir\\x.wav", "", ".wav", "dir\\x"},
      {"a.b:c", "", ".b:c", "a"},
#endif
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(DirectoryPart(c.name), c.directory) << c.name;
    EXPECT_EQ(ExtractExtension(c.name), c.extension) << c.name;
    EXPECT_EQ(RemoveExtension(c.name), c.without_extension) << c.name;
  }
  EXPECT_EQ(FileNamePart("dir/sub/x.wav"), "x.wav");
#if defined(_WIN32)
  EXPECT_EQ(FileNamePart("C:\\dir/x.wav"), "x.wav");
#endif
  // The dot in "dir.x" belongs to the directory, so there is no extension to replace and ".wav" is
  // appended.
  EXPECT_EQ(ChangeExtension("dir.x/NAME", ".wav"), "dir.x/NAME.wav");
  EXPECT_EQ(ChangeExtension("A.WAV", ".ncw"), "A.ncw");
}

TEST(Paths, AddTrailingDelimiterAddsExactlyOne) {
#if defined(_WIN32)
  EXPECT_EQ(AddTrailingDelimiter(""), "\\");
  EXPECT_EQ(AddTrailingDelimiter("x"), "x\\");
  EXPECT_EQ(AddTrailingDelimiter("x\\"), "x\\");
  EXPECT_EQ(AddTrailingDelimiter("C:"), "C:\\");
  // Only "\" counts as the delimiter already there; Windows reads "x/\" as "x\".
  EXPECT_EQ(AddTrailingDelimiter("x/"), "x/\\");
#else
  EXPECT_EQ(AddTrailingDelimiter(""), "/");
  EXPECT_EQ(AddTrailingDelimiter("x"), "x/");
  EXPECT_EQ(AddTrailingDelimiter("x/"), "x/");
  EXPECT_EQ(AddTrailingDelimiter("/"), "/");
  EXPECT_EQ(AddTrailingDelimiter("x\\"), "x\\/");
#endif
}

TEST(Paths, CaseChangesOnlyAsciiLetters) {
  // The byte E9 lies outside ASCII and must come through unchanged.
  EXPECT_EQ(AsciiUpper("a.Wav\xE9"), "A.WAV\xE9");
  EXPECT_EQ(AsciiLower("A.NCW\xC9"), "a.ncw\xC9");
}

}  // namespace
}  // namespace zorvik::test
