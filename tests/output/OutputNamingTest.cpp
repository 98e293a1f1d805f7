#include "output/OutputNaming.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "output/OutputFile.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

TEST(MakeUniqueFileName, FirstFreeNumberedName) {
  TempDir dir;
  const std::string piano = dir / "PIANO.NCW";
  EXPECT_EQ(MakeUniqueFileName(piano), piano);
  WriteFileText(piano, "");
  EXPECT_EQ(MakeUniqueFileName(piano), dir / "PIANO_1.NCW");
  for (int k = 1; k <= 9; ++k) WriteFileText(dir / ("PIANO_" + std::to_string(k) + ".NCW"), "");
  EXPECT_EQ(MakeUniqueFileName(piano), dir / "PIANO_10.NCW");
  // An existing numbered name is not parsed: it gets a suffix of its own.
  EXPECT_EQ(MakeUniqueFileName(dir / "PIANO_1.NCW"), dir / "PIANO_1_1.NCW");
}

TEST(MakeUniqueFileName, NameWithoutExtensionAndEntriesThatAreNoFiles) {
  TempDir dir;
  WriteFileText(dir / "NAME", "");
  WriteFileText(dir / "NAME_1", "");
  EXPECT_EQ(MakeUniqueFileName(dir / "NAME"), dir / "NAME_2");
  // A directory holds its name as a file does, and so does a link, also
  // one that leads nowhere: an output could not be given that name.
  std::filesystem::create_directory(dir / "D.wav");
  EXPECT_EQ(MakeUniqueFileName(dir / "D.wav"), dir / "D_1.wav");
#if !defined(_WIN32)
  std::filesystem::create_symlink(dir / "nowhere", dir / "L.wav");
  EXPECT_EQ(MakeUniqueFileName(dir / "L.wav"), dir / "L_1.wav");
#endif
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The name the data ends at, by what already stands in the way and what
// another run takes meanwhile; the data moves there and nothing in the way is
// touched.
TEST(NameUniquely, TakesTheNameOrTheFirstFreeNumberedOne) {
  struct Case {
    const char* what;
    std::vector<std::string> files;  // existing files, each holding its own name
    const char* taken_meanwhile;     // made just before the data is first given this name
    bool directory_in_the_way;       // X.wav is a directory
    bool renamed;
    const char* final_name;
  };
  const Case cases[] = {
      {"free name", {}, "", false, true, "X.wav"},
      {"name taken", {"X.wav"}, "", false, true, "X_1.wav"},
      {"numbered names taken", {"X.wav", "X_1.wav", "X_2.wav"}, "", false, true, "X_3.wav"},
      {"only a numbered name taken", {"X_1.wav"}, "", false, true, "X.wav"},
      {"free name taken meanwhile", {}, "X.wav", false, true, "X_1.wav"},
      {"next free name taken meanwhile", {"X.wav"}, "X_1.wav", false, true, "X_2.wav"},
      {"directory in the way", {}, "", true, true, "X_1.wav"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.files) WriteFileText(dir / name, name);
    if (c.directory_in_the_way) std::filesystem::create_directory(dir / "X.wav");
    WriteFileText(dir / "temp", "data");

    const Publication result = NameUniquely(dir / "X.wav", [&](const std::string& name, FileFailure&) {
      if (name == dir / c.taken_meanwhile && !FileExists(name)) WriteFileText(name, c.taken_meanwhile);
      return RenameNoReplace(dir / "temp", name);
    });
    EXPECT_EQ(result.Named, c.renamed) << c.what;
    EXPECT_EQ(result.Name, dir / c.final_name) << c.what;
    EXPECT_EQ(FileExists(dir / "temp"), !c.renamed) << c.what;
    if (c.renamed) {
      EXPECT_EQ(ReadFileBytes(dir / c.final_name), Bytes("data")) << c.what;
    }
    for (const std::string& name : c.files) EXPECT_EQ(ReadFileBytes(dir / name), Bytes(name)) << c.what;
    if (*c.taken_meanwhile) {
      EXPECT_EQ(ReadFileBytes(dir / c.taken_meanwhile), Bytes(c.taken_meanwhile)) << c.what;
    }
  }
}

TEST(ForceDirectoryChain, CreatesMissingLevelsFromTheTopDown) {
  TempDir dir;
  EXPECT_TRUE(ForceDirectoryChain(dir / "a/b/c/"));
  EXPECT_TRUE(DirectoryExists(dir / "a/b/c"));
  EXPECT_TRUE(ForceDirectoryChain(dir / "a/b"));  // already there
  WriteFileText(dir / "file", "");
  EXPECT_FALSE(ForceDirectoryChain(dir / "file/sub/deeper"));
  // A relative one-level name that cannot be made ends without recursing.
  EXPECT_FALSE(ForceDirectoryChain(""));
}

// The file made for Destination, which must be made.
TemporaryFile Made(const std::string& Destination) {
  TemporaryFile temp;
  FileFailure failure;
  EXPECT_TRUE(MakeTempFileName(Destination, temp, &failure)) << failure.Path << ": " << failure.Reason.message();
  return temp;
}

// The file's name; a file made without one is linked as `name` in its
// directory first.
std::string NameOf(const TemporaryFile& temp, const std::string& name) {
  if (!temp.Name.empty()) return temp.Name;
  EXPECT_EQ(temp.File->Link(temp.Dir + name), RenameOutcome::kRenamed);
  return temp.Dir + name;
}

TEST(MakeTempFileName, CreatesAnEmptyFileBesideTheDestination) {
  TempDir dir;
  const TemporaryFile temp = Made(dir / "out/deep/x.wav");
  ASSERT_NE(temp.File, nullptr);
  EXPECT_EQ(temp.Dir, dir / "out/deep/");
  // Without a name it shows nowhere until it is linked.
  if (temp.Name.empty()) {
    EXPECT_EQ(ListDirectory(temp.Dir), std::vector<std::string>{});
  }
  const std::string name = NameOf(temp, "first");
  EXPECT_EQ(name.rfind(temp.Dir, 0), 0u) << name;
  struct stat info {};
  ASSERT_EQ(::stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 0);
  const TemporaryFile second = Made(dir / "out/deep/x.wav");
  EXPECT_NE(NameOf(second, "second"), name);
}

#if !defined(_WIN32)
// Windows has no permission bits of this kind. Under each umask, the mode any
// new file gets, not the private one of a scratch file.
TEST(MakeTempFileName, TheFileGetsTheUsualPermissions) {
  TempDir dir;
  const mode_t previous = ::umask(0);
  for (const mode_t mask : {mode_t{022}, mode_t{077}, mode_t{002}, mode_t{0}}) {
    ::umask(mask);
    const std::string temp = NameOf(Made(dir / "x.wav"), "x" + std::to_string(mask));
    struct stat info {};
    ASSERT_EQ(::stat(temp.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << std::oct << mask;
  }
  ::umask(previous);
}
#endif

TEST(MakeTempFileName, NoDirectoryPartMeansTheCurrentDirectory) {
  TempDir dir;
  const std::string previous = CurrentDirectory();
  ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  const std::string here = CurrentDirectory();
  const TemporaryFile temp = Made("PIANO.NCW");
  ASSERT_EQ(::chdir(previous.c_str()), 0);
  EXPECT_EQ(temp.Dir, here + kPathDelimiter);
  EXPECT_EQ(DirectoryPart(NameOf(temp, "PIANO.NCW")), here + kPathDelimiter);
}

TEST(MakeTempFileName, FailsClearlyWhereNoDirectoryCanBeMade) {
  TempDir dir;
  WriteFileText(dir / "file", "");
  try {
    OutputFile output(dir / "file/sub/x.wav");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can't create temporary file");
    // The level that could not be made, and why (in the system's words).
    const std::string named = "'" + (dir / "file") + "': ";
    EXPECT_TRUE(e.Detail().starts_with(named) && e.Detail().size() > named.size()) << e.Detail();
  }
  EXPECT_EQ(ListDirectory(dir.Path()), std::vector<std::string>{"file"});
}

}  // namespace
}  // namespace zorvik::test
