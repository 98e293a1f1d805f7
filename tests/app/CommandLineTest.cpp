// The settings that parsing leaves behind for the mode drivers.

#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

// Each test starts with its own temporary directory, default settings and empty output. The names
// in that directory are chosen so that the parser must look at the disk as well as the extension:
// two empty sample files, a plain directory, and a directory whose name ends like a sample file.
class ParseCommandLineTest : public ::testing::Test {
 protected:
  ParseCommandLineTest() {
    WriteFileText(dir_ / "a.wav", "");
    WriteFileText(dir_ / "k.ncw", "");
    std::filesystem::create_directory(dir_ / "src");
    std::filesystem::create_directory(dir_ / "dir.wav");
  }

  bool Parse(const std::vector<std::string>& args) { return ParseCommandLine(args, settings_, out_); }

  TempDir dir_;
  RunSettings settings_;
  std::ostringstream out_;
};

// With one directory named, it serves as both source and destination, and each gets the delimiter
// it lacked. A successful parse prints nothing.
TEST_F(ParseCommandLineTest, DirectoryModeLastDirectionFlagWins) {
  ASSERT_TRUE(Parse({"-w2n", "-n2w", dir_ / "src"}));
  EXPECT_EQ(settings_.WorkMode, kDirectoryMode);
  EXPECT_EQ(settings_.ConvertDirection, kNcwToWav);
  EXPECT_EQ(settings_.SourceDir, dir_ / "src" + kPathDelimiter);
  EXPECT_EQ(settings_.DestDir, dir_ / "src" + kPathDelimiter);
  EXPECT_EQ(out_.str(), "");
}

TEST_F(ParseCommandLineTest, DirectoryModeWithDestinationKeepsOneDelimiter) {
  // The source already ends in a delimiter and must not get a second one; the destination comes
  // without and gets one.
  const std::string src = dir_ / "src" + kPathDelimiter;
  ASSERT_TRUE(Parse({"-r", "-w2n", src, dir_ / "out"}));
  EXPECT_TRUE(settings_.RecursiveSearch);
  EXPECT_EQ(settings_.SourceDir, src);
  EXPECT_EQ(settings_.DestDir, dir_ / "out" + kPathDelimiter);  // need not exist
}

// The extension alone would choose file mode; that dir.wav is a directory on disk decides.
TEST_F(ParseCommandLineTest, NameWithSampleExtensionThatIsADirectoryMeansDirectoryMode) {
  ASSERT_TRUE(Parse({"-n2w", dir_ / "dir.wav"}));
  EXPECT_EQ(settings_.WorkMode, kDirectoryMode);
}

TEST_F(ParseCommandLineTest, FileModeDirectionComesFromFirstExtension) {
  // The first name, a.wav, gives WAV to NCW although -n2w asks for the opposite. Extensions match
  // in either case, and of the two header flags the later one holds.
  ASSERT_TRUE(Parse({"-n2w", "-rw", "-whe", "-wha", dir_ / "a.wav", "B.NCW", "c.Wav"}));
  EXPECT_EQ(settings_.WorkMode, kFileMode);
  EXPECT_EQ(settings_.ConvertDirection, kWavToNcw);
  EXPECT_EQ(settings_.WavHeaderMode, kAutomaticHeader);
  EXPECT_TRUE(settings_.RewriteExisting);
  EXPECT_EQ(settings_.ParamList, (std::vector<std::string>{dir_ / "a.wav", "B.NCW", "c.Wav"}));

  RunSettings ncw;
  std::ostringstream out;
  ASSERT_TRUE(ParseCommandLine({"-w2n", dir_ / "k.ncw"}, ncw, out));
  EXPECT_EQ(ncw.ConvertDirection, kNcwToWav);
}

TEST_F(ParseCommandLineTest, ListModeIgnoresDirectionAndTakesAnyExtension) {
  WriteFileText(dir_ / "files.txt", "");
  ASSERT_TRUE(Parse({"-l", "-r", dir_ / "files.txt"}));
  EXPECT_EQ(settings_.WorkMode, kListMode);
  EXPECT_EQ(settings_.ConvertDirection, 0);
}

TEST_F(ParseCommandLineTest, SkipAndKeepGoingInTheirShortAndLongForms) {
  for (const auto& [skip, keep_going] : {std::pair{"-s", "-k"}, std::pair{"-skip", "-keepgoing"}}) {
    // Fresh settings for each pair, so flags set by the short forms can't make the long forms
    // pass.
    RunSettings settings;
    std::ostringstream out;
    ASSERT_TRUE(ParseCommandLine({keep_going, skip, dir_ / "a.wav"}, settings, out)) << skip;
    EXPECT_TRUE(settings.SkipExisting);
    EXPECT_TRUE(settings.KeepGoing);
  }
  // The loop left settings_ untouched, so this shows the values without flags.
  ASSERT_TRUE(Parse({dir_ / "a.wav"}));
  EXPECT_FALSE(settings_.SkipExisting);
  EXPECT_FALSE(settings_.KeepGoing);
  // Compared exactly, like every flag: -S is a name.
  EXPECT_FALSE(ParseCommandLine({"-S", dir_ / "a.wav"}, settings_, out_));
}

TEST_F(ParseCommandLineTest, FlagsAfterFirstNameAreKeptAsNames) {
  EXPECT_FALSE(Parse({dir_ / "a.wav", "-rw"}));
  EXPECT_FALSE(settings_.RewriteExisting);
  // The names are stored even though the parse fails.
  EXPECT_EQ(settings_.ParamList, (std::vector<std::string>{dir_ / "a.wav", "-rw"}));
}

}  // namespace
}  // namespace zorvik::test
