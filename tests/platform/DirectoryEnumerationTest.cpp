/*
 * Checks the wildcard matcher and the directory listing built around it, using small trees made in
 * temporary directories. A listing is opened with a directory, a pattern and the accepted entry
 * kinds, then drained through Next() until that returns no value. The helpers keep the order in
 * which entries arrive, so comparing whole vectors checks sorting and filtering together. Later
 * tests change the directory between opening and reading, try directories that cannot be opened,
 * and move a half-read listing from one object to another.
 */
#include "platform/DirectoryEnumeration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "support/TempDir.h"

namespace zorvik::test {
namespace {

TEST(MatchesWildcardTest, MatchesWholeNameIgnoringAsciiCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Each row is a pattern, a name and the expected answer. In "*.wav" against "a.wav.wav" the star
  // has to take "a.wav"; stopping at the first ".wav" would leave four characters over and fail.
  const Case cases[] = {
      {"*", "x.wav", true},
      {"*", ".hidden", true},
      {"?", "a", true},
      {"?", "ab", false},
      {"?", "", false},
      {"*.wav", "x.wav", true},
      {"*.wav", "x.WAV", true},
      {"*.WAV", "x.wav", true},
      {"*.wav", "x.wav.bak", false},
      {"*.wav", ".wav", true},
      {"*.wav", "xwav", false},
      {"*.wav", "x.wa", false},
      {"*.wav", "a.wav.wav", true},
      {"a?c", "abc", true},
      {"a?c", "ABC", true},
      {"a?c", "ac", false},
      {"a?c", "abbc", false},
      {"*a*b", "xaxxb", true},   // the first "*" must give back what it took
      {"*a*b", "xaxxbx", false},
      {"**", "", true},
      {"x.wav", "y.wav", false},
      {"[ab].wav", "a.wav", false},  // brackets are ordinary characters
      {"[ab].wav", "[AB].wav", true},
      {"\xC4*", "\xE4x", false},  // only ASCII letters change case
  };
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the message
    // tells which row failed.
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

// Reads the enumeration to its end, so the caller's object has nothing left to hand out. Nothing
// is sorted here: the order seen is the order Next() gave.
std::vector<std::string> Names(DirectoryEnumeration& enumeration) {
  std::vector<std::string> names;
  while (const auto entry = enumeration.Next()) names.push_back(entry->Name);
  return names;
}

TEST(DirectoryEnumerationTest, NamesComeInCaseInsensitiveOrder) {
  TempDir dir;
  // Plain byte order would give A.wav, C, _x, a, b. The underscore (0x5F) lies between the
  // upper-case and lower-case letters, so its first place also pins that letters compare as lower
  // case.
  for (const char* name : {"b", "A.wav", "_x", "C", "a"}) WriteFileText(dir / name, "");
  DirectoryEnumeration enumeration;
  ASSERT_TRUE(enumeration.Open(dir.Path(), "*", EntryKinds::kFiles));
  EXPECT_EQ(Names(enumeration), (std::vector<std::string>{"_x", "a", "A.wav", "b", "C"}));
}

#if !defined(_WIN32)
// Names that differ only in case cannot both exist on Windows' file systems.
TEST(DirectoryEnumerationTest, NamesThatDifferOnlyInCaseComeInByteOrder) {
  TempDir dir;
  // Case only breaks ties: "A" (0x41) comes before "a" (0x61), yet both precede "a.wav", which is
  // longer, and "B" comes after it.
  for (const char* name : {"b", "A", "a.wav", "_x", "B", "a"}) WriteFileText(dir / name, "");
  DirectoryEnumeration enumeration;
  ASSERT_TRUE(enumeration.Open(dir.Path(), "*", EntryKinds::kFiles));
  EXPECT_EQ(Names(enumeration), (std::vector<std::string>{"_x", "A", "a", "a.wav", "B", "b"}));
}
#endif

// A directory holding a file, a hidden file and a directory; the tests of
// links and FIFOs add those.
class EntryKindsTest : public ::testing::Test {
 protected:
  // The directory is also named like a WAV file, so a pattern such as "*.wav" cannot tell it from
  // the files; only the accepted kinds can.
  void SetUp() override {
    WriteFileText(dir_ / "f.wav", "");
    WriteFileText(dir_ / ".hidden.wav", "");
    std::filesystem::create_directory(dir_ / "d.wav");
  }

  // (name, is directory, is link) of every entry returned.
  std::vector<std::tuple<std::string, bool, bool>> Entries(const std::string& dir, const std::string& pattern,
                                                           EntryKinds accepted) {
    DirectoryEnumeration enumeration;
    // ASSERT cannot be used in a function that returns a value. After a failed open the loop below
    // simply finds no entries.
    EXPECT_TRUE(enumeration.Open(dir, pattern, accepted));
    std::vector<std::tuple<std::string, bool, bool>> entries;
    while (const auto entry = enumeration.Next()) {
      entries.emplace_back(entry->Name, entry->IsDirectory, entry->IsSymbolicLink);
    }
    return entries;
  }

  // GoogleTest builds a new fixture object for each test, so links and removals in one test do not
  // reach another.
  TempDir dir_;
};

TEST_F(EntryKindsTest, ClassifiesFilesAndDirectories) {
  using E = std::tuple<std::string, bool, bool>;
  EXPECT_EQ(Entries(dir_.Path(), "*", EntryKinds::kFiles | EntryKinds::kDirectories),
            (std::vector<E>{{".hidden.wav", false, false}, {"d.wav", true, false}, {"f.wav", false, false}}));
  // The pattern matches d.wav too, so its absence shows the filter by kind. The trailing slash on
  // the directory must make no difference.
  EXPECT_EQ(Entries(dir_.Path() + "/", "*.WAV", EntryKinds::kFiles),
            (std::vector<E>{{".hidden.wav", false, false}, {"f.wav", false, false}}));
  EXPECT_EQ(Entries(dir_.Path(), "*", EntryKinds::kDirectories), (std::vector<E>{{"d.wav", true, false}}));
}

#if !defined(_WIN32)
// Windows has no FIFOs, and gives symbolic links only to privileged users.
TEST_F(EntryKindsTest, ClassifiesLinksByTheirTargetAndSkipsFifosAndBrokenLinks) {
  std::filesystem::create_directory_symlink(dir_ / "d.wav", dir_ / "link-to-dir.wav");
  std::filesystem::create_symlink(dir_ / "f.wav", dir_ / "link-to-file.wav");
  // The target is never created, so this link is broken from the start.
  std::filesystem::create_symlink(dir_ / "missing", dir_ / "broken.wav");
  ASSERT_EQ(::mkfifo((dir_ / "fifo.wav").c_str(), 0600), 0);
  using E = std::tuple<std::string, bool, bool>;
  // FIFOs and broken links are neither files nor directories.
  EXPECT_EQ(Entries(dir_.Path(), "*", EntryKinds::kFiles | EntryKinds::kDirectories),
            (std::vector<E>{{".hidden.wav", false, false},
                            {"d.wav", true, false},
                            {"f.wav", false, false},
                            {"link-to-dir.wav", true, true},
                            {"link-to-file.wav", false, true}}));
  EXPECT_EQ(Entries(dir_.Path() + "/", "*.WAV", EntryKinds::kFiles),
            (std::vector<E>{{".hidden.wav", false, false}, {"f.wav", false, false}, {"link-to-file.wav", false, true}}));
  EXPECT_EQ(Entries(dir_.Path(), "*", EntryKinds::kDirectories),
            (std::vector<E>{{"d.wav", true, false}, {"link-to-dir.wav", true, true}}));
}
#endif

TEST_F(EntryKindsTest, NeverReturnsDotAndDotDot) {
  using E = std::tuple<std::string, bool, bool>;
  // d.wav is empty, so the dot entries are all that a listing could wrongly return here.
  EXPECT_EQ(Entries(dir_ / "d.wav", "*", EntryKinds::kFiles | EntryKinds::kDirectories), std::vector<E>{});
  // Taken as text, ".*" matches "." and ".." as well as the hidden file, so the pattern alone
  // would not keep them out.
  EXPECT_EQ(Entries(dir_.Path(), ".*", EntryKinds::kFiles | EntryKinds::kDirectories),
            (std::vector<E>{{".hidden.wav", false, false}}));
}

#if !defined(_WIN32)
// A plain file is handed out as the listing showed it (the open that follows
// reports it if it is gone); a link is looked at when it is handed out, so a
// link whose target vanished meanwhile is not taken for a file.
TEST_F(EntryKindsTest, SkipsALinkWhoseTargetVanishedAfterOpening) {
  std::filesystem::create_symlink(dir_ / "f.wav", dir_ / "link.wav");
  std::filesystem::create_directory_symlink(dir_ / "d.wav", dir_ / "link-to-dir");
  DirectoryEnumeration enumeration;
  // "link*" leaves the targets themselves out of the result. The removals must come after this
  // open and before the first Next(), or the test would only repeat the broken-link case.
  ASSERT_TRUE(enumeration.Open(dir_.Path(), "link*", EntryKinds::kFiles | EntryKinds::kDirectories));
  std::filesystem::remove(dir_ / "f.wav");
  std::filesystem::remove(dir_ / "d.wav");
  EXPECT_EQ(Names(enumeration), std::vector<std::string>{});
}
#endif

TEST(DirectoryEnumerationTest, ADirectoryThatCannotBeReadDoesNotOpen) {
  TempDir dir;
  WriteFileText(dir / "file", "");
  DirectoryEnumeration enumeration;
  // One object is reused for a missing directory, a plain file and an empty name, so each failed
  // open must leave it closed and with nothing to return.
  for (const std::string& name : {dir / "missing", dir / "file", std::string()}) {
    EXPECT_FALSE(enumeration.Open(name, "*", EntryKinds::kFiles)) << name;
    EXPECT_FALSE(enumeration.IsOpen());
    EXPECT_FALSE(enumeration.Next().has_value());
  }
}

TEST(DirectoryEnumerationTest, MovingHandsOverThePositionAndCloseEnds) {
  TempDir dir;
  for (const char* name : {"1", "2", "3"}) WriteFileText(dir / name, "");
  DirectoryEnumeration first;
  ASSERT_TRUE(first.Open(dir.Path(), "*", EntryKinds::kFiles));
  // One entry is consumed before the move, so "2" from the new owner shows that the position moved
  // along; a restarted listing would give "1" again.
  ASSERT_EQ(first.Next()->Name, "1");

  DirectoryEnumeration second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // a moved-from enumeration is closed
  EXPECT_FALSE(first.Next().has_value());
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(second.Next()->Name, "2");

  first = std::move(second);
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(first.Next()->Name, "3");

  // Opening again starts a new listing on an object already used. No entry is read before Close(),
  // so the empty Next() below comes from closing and not from reaching the end.
  ASSERT_TRUE(first.Open(dir.Path(), "*", EntryKinds::kFiles));
  first.Close();
  EXPECT_FALSE(first.IsOpen());
  EXPECT_FALSE(first.Next().has_value());
}

}  // namespace
}  // namespace zorvik::test
