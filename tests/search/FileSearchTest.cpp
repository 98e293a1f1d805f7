#include "search/FileSearch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "platform/FileStream.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

namespace fs = std::filesystem;

// The name with each "/" as the program's delimiter ("\" on Windows): the
// search builds the names it returns with that delimiter.
std::string Native(std::string name) {
  std::replace(name.begin(), name.end(), '/', kPathDelimiter);
  return name;
}

// Calls NextFile until it returns false and collects every match, checking
// the search's invariants after each call.
std::vector<std::string> AllMatches(TFileSearch& search, const std::string& mask) {
  std::vector<std::string> found;
  while (search.NextFile(mask)) {
    EXPECT_FALSE(search.Idle);
    EXPECT_TRUE(search.SearchRec.IsOpen());
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // FoundFile begins with CurrentDir.
    EXPECT_EQ(search.FoundFile.rfind(search.CurrentDir, 0), 0u) << search.FoundFile;
    // A negative DirIndex turns into a huge unsigned value here, and at() throws instead of
    // reading outside the list.
    EXPECT_EQ(search.CurrentDir, search.Directories.at(static_cast<std::size_t>(search.DirIndex)));
    found.push_back(search.FoundFile);
    // Leaving the loop early means the search has not ended, so the check of Idle below reports
    // the failure.
    if (found.size() > 1000) break;  // a search that never ends fails here instead of hanging
  }
  // The call that returns false must also reset the search: no open handle and no stale name, so
  // that the next call can start over.
  EXPECT_TRUE(search.Idle);
  EXPECT_FALSE(search.SearchRec.IsOpen());
  EXPECT_EQ(search.FoundFile, "");
  return found;
}

// Creates the missing parent directories first. The file stays empty because only its name and
// kind matter to the search.
void MakeFile(const std::string& name) {
  fs::create_directories(fs::path(name).parent_path());
  WriteFileText(name, "");
}

// A tree with matches at several depths and the cases that must not match.
class FileSearchTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // "x.wav" is a directory whose own name fits the mask: it must be walked but never returned.
    // "A.WAV" and "d.Wav" need a match that ignores case, and "e.wav.bak" must not fit "*.wav".
    for (const char* name : {"b.wav", "A.WAV", ".hidden.wav", "notes.txt", "x.wav/inner.wav", "Sub/c.wav",
                             "Sub/deeper/d.Wav", ".hiddendir/h.wav", "zz/e.wav", "zz/e.wav.bak"}) {
      MakeFile(tree_ / name);
    }
    // A directory without files still has to appear in the list of directories walked.
    fs::create_directory(tree_ / "empty");
  }

  std::string Root() const { return tree_.Path() + kPathDelimiter; }

  TempDir tree_;
};

// Pins the order as well as the set of names. A directory is followed by its own subdirectories
// before its next sibling, so "Sub/deeper/" comes between "Sub/" and "x.wav/".
TEST_F(FileSearchTreeTest, RecursiveSearchYieldsRootFilesFirstThenEachDirectoryInPreOrder) {
  TFileSearch search;
  const std::string root = Root();
  EXPECT_EQ(AllMatches(search, root + "*.wav"),
            (std::vector<std::string>{root + ".hidden.wav", root + "A.WAV", root + "b.wav",
                                      Native(root + ".hiddendir/h.wav"), Native(root + "Sub/c.wav"),
                                      Native(root + "Sub/deeper/d.Wav"), Native(root + "x.wav/inner.wav"),
                                      Native(root + "zz/e.wav")}));
  // "empty/" comes before "Sub/", which holds only if case is ignored in sorting: by byte value
  // the capital S would go first.
  EXPECT_EQ(search.Directories,
            (std::vector<std::string>{root, Native(root + ".hiddendir/"), Native(root + "empty/"),
                                      Native(root + "Sub/"), Native(root + "Sub/deeper/"), Native(root + "x.wav/"),
                                      Native(root + "zz/")}));
}

TEST_F(FileSearchTreeTest, WithoutRecursionOnlyTheRootIsSearched) {
  TFileSearch search;
  // Set before the first NextFile, so it applies from the start of this search.
  search.Recursive = false;
  const std::string root = Root();
  EXPECT_EQ(AllMatches(search, root + "*.wav"),
            (std::vector<std::string>{root + ".hidden.wav", root + "A.WAV", root + "b.wav"}));
  // No directory below the root is even listed: a flat search of a large
  // tree costs no more than the root's own entries.
  EXPECT_EQ(search.Directories, std::vector<std::string>{root});

  search.Recursive = true;  // the next start walks the tree
  // Three matches in the root and five below it: one each in ".hiddendir", "Sub", "Sub/deeper",
  // "x.wav" and "zz".
  EXPECT_EQ(AllMatches(search, root + "*.wav").size(), 8u);
  // The root and the six directories below it.
  EXPECT_EQ(search.Directories.size(), 7u);
}

TEST_F(FileSearchTreeTest, StartsOverAfterTheEndAndWalksTheTreeAgain) {
  TFileSearch search;
  const std::string mask = Root() + "*.txt";
  EXPECT_EQ(AllMatches(search, mask), std::vector<std::string>{Root() + "notes.txt"});
  // The directory is made after the first search has ended, so it is found only if the next start
  // reads the tree again instead of using the old list.
  MakeFile(tree_ / "new/later.txt");
  EXPECT_EQ(AllMatches(search, mask),
            (std::vector<std::string>{Root() + "notes.txt", Native(Root() + "new/later.txt")}));
}

// The first search is left in the middle, after its second match. A new mask must drop that
// position, and going back to the first mask must not resume it.
TEST_F(FileSearchTreeTest, AnotherMaskAbandonsTheSearchAndStartsTheNewOne) {
  TFileSearch search;
  const std::string wav = Root() + "*.wav";
  ASSERT_TRUE(search.NextFile(wav));
  ASSERT_TRUE(search.NextFile(wav));
  EXPECT_EQ(search.FoundFile, Root() + "A.WAV");

  // Nothing in the root fits this mask, so the first call already has to go down to "zz".
  ASSERT_TRUE(search.NextFile(Root() + "*.bak"));
  EXPECT_EQ(search.FoundFile, Native(Root() + "zz/e.wav.bak"));
  EXPECT_EQ(search.Mask, Root() + "*.bak");
  EXPECT_EQ(search.NamePattern, "*.bak");

  ASSERT_TRUE(search.NextFile(wav));
  // The first match again, not "b.wav", which would have come next in the abandoned search.
  EXPECT_EQ(search.FoundFile, Root() + ".hidden.wav");
}

TEST_F(FileSearchTreeTest, ADirectoryThatVanishesDuringTheSearchIsSkipped) {
  TFileSearch search;
  const std::string mask = Root() + "*.wav";
  // Three matches come from the root, and the fourth is the one in ".hiddendir". The search then
  // stands just before "empty" and "Sub".
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(search.NextFile(mask));
  EXPECT_EQ(search.FoundFile, Native(Root() + ".hiddendir/h.wav"));
  fs::remove_all(tree_ / "Sub");
  // Both files under "Sub" are missing from the rest, and the loss neither ends the search nor
  // hides the directories after it.
  EXPECT_EQ(AllMatches(search, mask),
            (std::vector<std::string>{Native(Root() + "x.wav/inner.wav"), Native(Root() + "zz/e.wav")}));
}

TEST(FileSearchTest, ARootWithoutMatchesGoesOnToItsSubdirectoriesOnlyWhenRecursive) {
  TempDir tree;
  fs::create_directory(tree / "a");
  MakeFile(tree / "a/b/one.wav");
  MakeFile(tree / "c/two.wav");
  const std::string mask = Native(tree / "*.wav");

  TFileSearch recursive;
  ASSERT_TRUE(recursive.NextFile(mask));
  EXPECT_EQ(recursive.FoundFile, Native(tree / "a/b/one.wav"));
  // The root is 0, "a/" is 1 and "a/b/" is 2: a single call passed over two directories without a
  // match.
  EXPECT_EQ(recursive.DirIndex, 2);

  TFileSearch flat;
  flat.Recursive = false;
  EXPECT_FALSE(flat.NextFile(mask));
  EXPECT_TRUE(flat.Idle);
  EXPECT_EQ(flat.FoundFile, "");
}

TEST(FileSearchTest, AMissingDirectoryFindsNothingAndIsReported) {
  TempDir tree;
  for (const bool recursive : {true, false}) {
    TFileSearch search;
    search.Recursive = recursive;
    EXPECT_EQ(AllMatches(search, Native(tree / "missing/*.wav")), std::vector<std::string>{});
    ASSERT_EQ(search.Unreadable.size(), 1u) << recursive;
    EXPECT_EQ(search.Unreadable[0].Path, Native(tree / "missing/"));
    EXPECT_EQ(search.Unreadable[0].Reason, std::errc::no_such_file_or_directory);
  }
}

#if !defined(_WIN32)
// Windows has no FIFOs, and gives symbolic links only to privileged users.
TEST(FileSearchTest, LinksToDirectoriesAreNotWalkedNorReturnedButLinksToFilesAre) {
  TempDir tree;
  MakeFile(tree / "a/f.wav");
  fs::create_directory_symlink(tree.Path(), tree / "a/loop");
  fs::create_directory_symlink(tree / "a", tree / "linkdir.wav");
  fs::create_symlink(tree / "a/f.wav", tree / "link.wav");
  fs::create_symlink(tree / "missing.wav", tree / "broken.wav");
  fs::create_symlink(tree / "self.wav", tree / "self.wav");
  ASSERT_EQ(::mkfifo((tree / "fifo.wav").c_str(), 0600), 0);

  TFileSearch search;
  EXPECT_EQ(AllMatches(search, tree / "*.wav"), (std::vector<std::string>{tree / "link.wav", tree / "a/f.wav"}));
  EXPECT_EQ(search.Directories, (std::vector<std::string>{tree / "", tree / "a/"}));
  // A link that leads nowhere and a FIFO are no files, and one the system
  // cannot follow is none either: each is reported once, with its reason,
  // by a flat search as well.
  for (const bool recursive : {true, false}) {
    TFileSearch once;
    once.Recursive = recursive;
    AllMatches(once, tree / "*.wav");
    std::map<std::string, std::error_code> reasons;
    for (const UnreadableEntry& entry : once.Unreadable) reasons[entry.Path] = entry.Reason;
    EXPECT_EQ(once.Unreadable.size(), 3u) << recursive;
    EXPECT_EQ(reasons, (std::map<std::string, std::error_code>{
                           {tree / "broken.wav", std::make_error_code(std::errc::no_such_file_or_directory)},
                           {tree / "fifo.wav", UnusableFile::kNotRegularFile},
                           {tree / "self.wav", std::make_error_code(std::errc::too_many_symbolic_link_levels)}}))
        << recursive;
  }
}
#endif

#if !defined(_WIN32)
// The tree is made with POSIX calls.
TEST(FileSearchTest, AVeryDeepTreeIsWalkedToTheBottom) {
  TempDir tree;
  constexpr int kDepth = 1500;  // deeper than a process may usually hold directories open
  std::string deepest = tree.Path();
  for (int i = 0; i < kDepth; ++i) {
    deepest += "/d";
    ASSERT_EQ(::mkdir(deepest.c_str(), 0777), 0) << i;
  }
  MakeFile(deepest + "/x.wav");

  TFileSearch search;
  EXPECT_EQ(AllMatches(search, tree / "*.wav"), std::vector<std::string>{deepest + "/x.wav"});
  EXPECT_EQ(search.Directories.size(), static_cast<std::size_t>(kDepth + 1));
}
#endif

// Runs each test inside a fresh temporary directory.
class FileSearchInCurrentDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    fs::current_path(dir_.Path());
  }
  // The current directory belongs to the whole process, so it is put back for the tests that
  // follow. This runs before the members are destroyed, so the process has left the directory by
  // the time dir_ goes.
  void TearDown() override { fs::current_path(previous_); }

  fs::path previous_;
  TempDir dir_;
};

TEST_F(FileSearchInCurrentDirTest, AMaskWithoutDirectorySearchesTheCurrentDirectoryByItsFullName) {
  MakeFile(dir_ / "a.wav");
  MakeFile(dir_ / "sub/b.wav");
  // The temporary directory may be reached through a symbolic link, while the system reports the
  // current directory with links resolved. Comparing with the plain path would then fail.
  const std::string cwd = fs::canonical(dir_.Path()).string();  // as the system reports it
  TFileSearch search;
  EXPECT_EQ(AllMatches(search, "*.wav"),
            (std::vector<std::string>{Native(cwd + "/a.wav"), Native(cwd + "/sub/b.wav")}));
}

// Two directories differ only in a leading blank. A search that trimmed the mask would return
// "lead/sub/wrong.wav" instead.
TEST_F(FileSearchInCurrentDirTest, ARelativeMaskGivesRelativeNamesAndKeepsBlanksInTheDirectory) {
  MakeFile(dir_ / " lead/sub/x.wav");
  MakeFile(dir_ / "lead/sub/wrong.wav");
  TFileSearch search;
  EXPECT_EQ(AllMatches(search, Native(" lead/*.wav")), std::vector<std::string>{Native(" lead/sub/x.wav")});
}

#if !defined(_WIN32)
// Windows refuses to remove a process's current directory.
TEST_F(FileSearchInCurrentDirTest, ARemovedCurrentDirectoryHasNoMatches) {
  const fs::path removed = dir_ / "gone";
  fs::create_directory(removed);
  fs::current_path(removed);
  fs::remove(removed);
  TFileSearch search;
  EXPECT_FALSE(search.NextFile("*"));
  // With no current directory to name, an empty name plus a delimiter would be "/", and the mask
  // "*" would then search the whole file system.
  EXPECT_NE(search.CurrentDir, "/");  // not the root directory in its place
}
#endif

}  // namespace
}  // namespace zorvik::test
