// What a run has made and not finished, and its removal at an early end: the
// files that got their final names and everything that was there before
// stay; temporary files and the directories made for nothing go.

#include <gtest/gtest.h>

#include <string>

#include "output/RunLedger.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

class UnfinishedWork : public ::testing::Test {
 protected:
  std::string In(const std::string& name) const { return AddTrailingDelimiter(dir_.Path()) + name; }
  std::string Dir(const std::string& name) const { return AddTrailingDelimiter(In(name)); }
  // A recorded temporary file: one made without a name gets one.
  std::string MakeTemporary(const std::string& dir) {
    std::string name;
    FileFailure failure;
    const std::unique_ptr<FileStream> file = CreateTemporaryFile(dir, name, &failure);
    EXPECT_NE(file, nullptr) << failure.Path << ": " << failure.Reason.message();
    if (file && name.empty()) {
      EXPECT_TRUE(LinkTemporaryFile(*file, dir, name, &failure)) << failure.Path << ": " << failure.Reason.message();
    }
    return name;
  }

  TempDir dir_;
};

TEST_F(UnfinishedWork, AnEarlyEndRemovesOnlyWhatIsUnfinished) {
  const std::string named = MakeTemporary(Dir(""));
  const std::string kept = MakeTemporary(Dir(""));
  const std::string deleted = MakeTemporary(Dir(""));
  const std::string unfinished = MakeTemporary(Dir(""));
  WriteFileText(In("old.wav"), "old");
  ASSERT_EQ(RenameTemporaryFile(named, In("old.wav"), false), RenameOutcome::kNameTaken);
  ASSERT_EQ(RenameTemporaryFile(named, In("new.wav"), false), RenameOutcome::kRenamed);
  ASSERT_EQ(RenameTemporaryFile(kept, In("new.wav"), true), RenameOutcome::kRenamed);
  const std::string kept_for_good = MakeTemporary(Dir(""));
  KeepTemporaryFile(kept_for_good);
  DeleteTemporaryFile(deleted);
  EXPECT_FALSE(FileExists(deleted));

  RemoveUnfinishedWork();
  EXPECT_FALSE(FileExists(unfinished));
  EXPECT_TRUE(FileExists(In("new.wav")));
  EXPECT_TRUE(FileExists(kept_for_good));
  EXPECT_EQ(ReadFileBytes(In("old.wav")), std::vector<std::uint8_t>({'o', 'l', 'd'}));
}

TEST_F(UnfinishedWork, OnlyEmptyDirectoriesTheRunMadeAreRemovedDeepestFirst) {
  ASSERT_TRUE(CreateDirectoryLevel(In("there")));
  for (const char* dir : {"there/a", "there/a/b", "there/a/b/c", "there/x", "there/x/y"}) {
    ASSERT_TRUE(CreateOutputDirectory(In(dir), nullptr)) << dir;
  }
  // An output got its name in there/a/b.
  const std::string output = MakeTemporary(Dir("there/a/b"));
  ASSERT_EQ(RenameTemporaryFile(output, In("there/a/b/out.wav"), false), RenameOutcome::kRenamed);
  MakeTemporary(Dir("there/x/y"));
  FileFailure failure;
  EXPECT_FALSE(CreateOutputDirectory(In("there/x"), &failure));
  EXPECT_EQ(failure.Path, In("there/x"));
  EXPECT_TRUE(failure.Reason);

  RemoveUnfinishedWork();
  EXPECT_TRUE(FileExists(In("there/a/b/out.wav")));
  EXPECT_FALSE(DirectoryExists(In("there/a/b/c")));
  EXPECT_FALSE(DirectoryExists(In("there/x")));
  EXPECT_TRUE(DirectoryExists(In("there")));
}

}  // namespace
}  // namespace zorvik::test
