// The command line as a user meets it: the built program on a pipe, exact
// bytes of what it prints, and its exit code.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/TempDir.h"

namespace zorvik::test {
namespace {

// The file is read from the source tree as bytes, so its line ends are compared too: a checkout
// that turns CR LF into LF makes the tests that use it fail.
std::string Expected(const std::string& name) {
  const auto bytes = ReadFileBytes(std::string(ZORVIK_SOURCE_DIR) + "/tests/e2e/expected/" + name);
  return std::string(bytes.begin(), bytes.end());
}

TEST(CommandLine, NoParametersPrintsUsageWithHint) {
  const RunResult r = RunOnPipe({});
  EXPECT_EQ(r.out, Expected("usage.txt"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
}

TEST(CommandLine, HelpFlagsAmongLeadingFlagsPrintHelpOnly) {
  // Help wins over whatever the other flags ask for, as long as it stands before the first name.
  // The last row also asks for list mode and a direction, and its second help flag, after
  // "nothing", makes no difference.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"-h"}, {"-?"}, {"-rw", "-h", "x.wav"}, {"-l", "-w2n", "-?", "nothing", "-h"}}) {
    const RunResult r = RunOnPipe(args);
    EXPECT_EQ(r.out, Expected("help.txt")) << args[0];
    EXPECT_EQ(r.exit_code, 0);
  }
}

// The described 105 lines stand first, unchanged; the lines of the flags
// added since follow them.
TEST(CommandLine, HelpTextBeginsWithTheUsageAndItsDescribedLines) {
  const std::string help = Expected("help.txt");
  const std::string usage = Expected("usage.txt");
  const std::string hint = "ZORVIK -h for more detalied help\r\n";
  // The hint has to be the last line of the usage, because its length is what is cut off next. The
  // rest must open the help word for word, so a change to the usage text concerns both expected
  // files.
  ASSERT_TRUE(usage.ends_with(hint));
  EXPECT_TRUE(help.starts_with(usage.substr(0, usage.size() - hint.size()) + "SAMPLE USAGE:\r\n"));
  std::size_t lines = 0;
  std::size_t at = 0;
  for (; lines < 105; at += 2, ++lines) at = help.find("\r\n", at);
  EXPECT_TRUE(help.substr(0, at).ends_with("\r\n  files in both directions.\r\n"));
  // The search starts at `at`, so a mention of the flag within the first 105 lines does not count.
  EXPECT_NE(help.find("-s,-skip", at), std::string::npos);
  EXPECT_NE(help.find("-k,-keepgoing", at), std::string::npos);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;
};

// GoogleTest finds this function by its argument's type and prints the name for a case, instead of
// the raw bytes of the struct.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class CommandLineError : public ::testing::TestWithParam<ErrorCase> {};

// Each case runs in a directory holding the files a.wav, x.wav, list.lst and
// the directories d1, d2, d3, somedir and dir.wav.
TEST_P(CommandLineError, PrintsItsLinesAndExitsWithZero) {
  TempDir dir;
  for (const char* file : {"a.wav", "x.wav", "list.lst"}) WriteFileText(dir / file, "");
  // The result is not checked here, but a directory that could not be made is missed by the
  // listing at the end.
  for (const char* sub : {"d1", "d2", "d3", "somedir"}) ::mkdir((dir / sub).c_str(), 0777);
  RunOptions options;
  options.cwd = dir.Path();
  const RunResult r = RunOnPipe(GetParam().args, options);
  // Wrong parameters are reported on standard output with exit code 0, so a calling script can
  // only tell them by the text.
  EXPECT_EQ(r.out, CrLfLines(GetParam().lines));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_code, 0);
  // A command-line error touches no file.
  EXPECT_EQ(ListDirectory(dir.Path()),
            (std::vector<std::string>{"a.wav", "d1", "d2", "d3", "list.lst", "somedir", "x.wav"}));
}

const std::string kOnlyFlags = "ERROR: At least one non-flag parameter must be used";
const std::string kOnlyFlagsUsage = "       ZORVIK [flags] file|dir [file|dir] [file|fir]...";
const std::string kDirection = "ERROR: Convert direction must be specified (-w2n or -n2w flags)";
// The text names the short flags even where a case passes -rewrite or -skip.
const std::string kSkipWithRewrite =
    "ERROR: -s (skip existing outputs) and -rw (rewrite existing files) can't be used together";

// Several cases fix the order of the checks, so moving a check changes which message appears.
// Three directories without a direction give the direction error, not the count error, and "-s
// -rw" without a name gives the error about names, not the one about the two flags. A flag must
// match in full and in case, otherwise it is taken as the first name, as "-rw2" and "-H" show. Of
// two names with a wrong extension, the first is reported.
INSTANTIATE_TEST_SUITE_P(
    Checks, CommandLineError,
    ::testing::Values(
        ErrorCase{"OnlyFlags", {"-rw", "-w2n"}, {kOnlyFlags, kOnlyFlagsUsage}},
        ErrorCase{"ListFlagAlone", {"-l"}, {kOnlyFlags, kOnlyFlagsUsage}},
        ErrorCase{"TwoListFiles",
                  {"-l", "list.lst", "list.lst"},
                  {"ERROR: For list mode only 1 parameter is allowed (list file name)",
                   "       ZORVIK -l list_file"}},
        ErrorCase{"ListFileIsDirectory", {"-l", "somedir"}, {"ERROR: 'somedir' list file doesn't exist"}},
        ErrorCase{"ListFileMissing", {"-l", "none.lst"}, {"ERROR: 'none.lst' list file doesn't exist"}},
        ErrorCase{"UpperCaseHelpIsAName", {"-H"}, {"ERROR: '-H' file or directory doesn't exist"}},
        ErrorCase{"MixedCaseFlagIsAName", {"-Rec", "d1"}, {"ERROR: '-Rec' file or directory doesn't exist"}},
        ErrorCase{"LongerFlagIsAName", {"-rw2"}, {"ERROR: '-rw2' file or directory doesn't exist"}},
        ErrorCase{"MissingFirstName", {"-w2n", "missing.wav"},
                  {"ERROR: 'missing.wav' file or directory doesn't exist"}},
        ErrorCase{"DirectoryWithoutDirection", {"d1"}, {kDirection}},
        ErrorCase{"DirectionCheckedBeforeCount", {"-r", "d1", "d2", "d3"}, {kDirection}},
        ErrorCase{"ThreeDirectories",
                  {"-n2w", "d1", "d2", "d3"},
                  {"ERROR: For directory mode only 1 or 2 parameters are allowed (source and dest directory)",
                   "       ZORVIK source", "       ZORVIK source dest"}},
        ErrorCase{"HelpAfterFirstNameIsAName", {"x.wav", "-h"},
                  {"ERROR: wrong parameter '-h' - files must be WAV or NCW"}},
        ErrorCase{"FlagAfterFirstNameIsAName", {"x.wav", "-rw"},
                  {"ERROR: wrong parameter '-rw' - files must be WAV or NCW"}},
        ErrorCase{"WrongExtension", {"a.wav", "notes.txt", "b.doc"},
                  {"ERROR: wrong parameter 'notes.txt' - files must be WAV or NCW"}},
        ErrorCase{"NoExtensionOnFirstFile", {"list.lst"},
                  {"ERROR: wrong parameter 'list.lst' - files must be WAV or NCW"}},
        ErrorCase{"DotInDirectoryIsNoExtension", {"a.wav", "d1.wav/x"},
                  {"ERROR: wrong parameter 'd1.wav/x' - files must be WAV or NCW"}},
        ErrorCase{"SkipWithRewrite", {"-s", "-k", "-rewrite", "a.wav"}, {kSkipWithRewrite}},
        ErrorCase{"SkipWithRewriteInListMode", {"-rw", "-l", "-skip", "list.lst"}, {kSkipWithRewrite}},
        ErrorCase{"SkipWithRewriteAfterTheNameCheck", {"-s", "-rw"}, {kOnlyFlags, kOnlyFlagsUsage}}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
}  // namespace zorvik::test
