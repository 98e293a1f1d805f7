// List mode end to end: the checks on a pipe, conversions in a pseudo-terminal.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/Screen.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using namespace screen;
using Names = std::vector<std::string>;

struct ListCase {
  // Becomes the last part of the test's name through the lambda below, so it must be unique among
  // the cases and made of characters GoogleTest takes in a name.
  const char* name;
  // A std::string, not a C string, because some lists hold NUL bytes; those cases pass the length
  // too, or the text would end at the first NUL.
  std::string text;
  std::string error;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ListCase; without it a failure would show the raw bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class ListModeError : public ::testing::TestWithParam<ListCase> {};

TEST_P(ListModeError, PrintsTheOneErrorAndConvertsNothing) {
  TempDir dir;
  // A real source for the lists that name a.wav: a run that began converting before its checks
  // were done would leave an extra file for the last check to find.
  WriteWavFile(dir / "a.wav", {});
  WriteFileText(dir / "list.txt", GetParam().text);
  RunOptions options;
  options.cwd = dir.Path();
  // The checks run before the status line is needed, so a pipe will do.
  const RunResult r = RunOnPipe({"-l", "list.txt"}, options);
  EXPECT_EQ(r.out, GetParam().error + "\r\n");
  // A refused list still ends with exit code 0, so the printed text is what tells it from a good
  // one.
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ListDirectory(dir.Path()), (Names{"a.wav", "list.txt"}));
}

// Blank lines don't count here: three of them give the same error as an empty file.
const std::string kTwoLines = "ERROR: List file must include at least two lines";
// The marker must match in case and stand alone on its line, though spaces around it are accepted,
// as OnlyMarker shows by getting past this error.
const std::string kMarker = "ERROR: List file must start with @zorviklist1 or @zorviklist2 (see help)";
const std::string kNoName = "ERROR: List file must include at least one file name";

// Some cases also fix which check wins. BadNameInOutputPosition has three names, an odd count, yet
// the bad extension is reported; the UpperCaseOutputExtension source x.ncw doesn't exist, yet the
// output's extension is what is reported.
INSTANTIATE_TEST_SUITE_P(
    Checks, ListModeError,
    ::testing::Values(
        ListCase{"Empty", "", kTwoLines},
        ListCase{"OnlyBlankLines", " \r\n\t\n\r\n", kTwoLines},
        // A NUL byte once cut a name short, so that another file was
        // converted than the one named, or ended the list unseen.
        ListCase{"NulBeforeEverything", std::string("\0@zorviklist1\na.wav\n", 20),
                 "ERROR: List file line 1 contains a NUL byte: '\\x00@zorviklist1'"},
        ListCase{"NulInAName", std::string("@zorviklist1\r\na.wav\0c.wav\r\n", 27),
                 "ERROR: List file line 2 contains a NUL byte: 'a.wav\\x00c.wav'"},
        ListCase{"NulInAnOutputName", std::string("@zorviklist2\na.wav\nout1.ncw\0../../x.ncw\n", 40),
                 "ERROR: List file line 3 contains a NUL byte: 'out1.ncw\\x00../../x.ncw'"},
        ListCase{"NulLineBeforeMoreNames", std::string("@zorviklist1\na.wav\n\n\0\nb.wav\n", 28),
                 "ERROR: List file line 4 contains a NUL byte: '\\x00'"},
        ListCase{"OnlyMarker", "\n  @zorviklist1  \n\n", kNoName},
        ListCase{"MarkerInOtherCase", "@ZorvikList1\na.wav\n", kMarker},
        ListCase{"MarkerWithTrailingText", "@zorviklist1 x\na.wav\n", kMarker},
        ListCase{"ByteOrderMark", "\xEF\xBB\xBF@zorviklist1\na.wav\n", kMarker},
        ListCase{"NameWithoutExtension", "@zorviklist1\na.wav\nnotes\n",
                 "ERROR: 'notes' - filename must have 'wav' or 'ncw' extension"},
        ListCase{"BadNameInOutputPosition", "@zorviklist2\na.wav\nb.txt\nc.wav\n",
                 "ERROR: 'b.txt' - filename must have 'wav' or 'ncw' extension"},
        ListCase{"OddCount", "@zorviklist2\na.wav\nb.ncw\nc.wav\n",
                 "ERROR: file list in '@zorviklist2' format must have even number of file names"},
        ListCase{"UpperCaseOutputExtension", "@zorviklist2\nx.ncw\nX.WAV\n",
                 "ERROR: 'X.WAV' entry must have '.wav' extension"},
        ListCase{"SameDirectionOutput", "@zorviklist2\na.wav\nb.wav\n",
                 "ERROR: 'b.wav' entry must have '.ncw' extension"},
        ListCase{"BadThirdPairConvertsNothing", "@zorviklist2\na.wav\n1.ncw\na.wav\n2.ncw\na.wav\n3.wav\n",
                 "ERROR: '3.wav' entry must have '.ncw' extension"}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(ListMode, ConvertsBothDirectionsFromOneList) {
  TempDir dir;
  WriteWavFile(dir / "a.wav", {2, 24, 96000, 2000, 4});
  WriteWavFile(dir / "B.WAV", {1, 8, 22050, 300, 5});
  RunOptions options;
  options.cwd = dir.Path();
  // The lower-case output name makes the later conversion of b.ncw write b.wav, which leaves B.WAV
  // untouched for the comparison (on a case-sensitive file system).
  ASSERT_EQ(RunInTerminal({"B.WAV", "b.ncw"}, options).exit_code, 0);
  // Mixes CRLF, a lone CR and LF as line ends, with a blank line and padding around a.wav; three
  // names must come out, as "from 3" below confirms.
  WriteFileText(dir / "first.lst", "@zorviklist1\r\n\r\n  a.wav\t\r\nb.ncw\rgone.ncw\n");
  RunResult r = RunInTerminal({"-l", "-w2n", "first.lst"}, options);
  // b.ncw is converted although -w2n is given, and the absent third file is reported without
  // undoing the first two.
  EXPECT_EQ(r.out, kSave + Show("[1 from 3]  a.wav...") + Show("[2 from 3]  b.ncw...") +
                       Show("[3 from 3]  gone.ncw...") + Line() + Line("  ERROR: 'gone.ncw' doesn't exist.  skipped") +
                       kSave + kFinish);
  EXPECT_EQ(ReadFileBytes(dir / "b.wav"), ReadFileBytes(dir / "B.WAV"));

  // Takes the first run's results, a.ncw and b.wav, back the other way, into a directory out that
  // the run itself has to make.
  WriteFileText(dir / "second.lst", "@zorviklist2\na.ncw\nout/a.wav\nb.wav\nout/b.ncw\n");
  r = RunInTerminal({"-whs", "-l", "second.lst"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(ReadFileBytes(dir / "out/a.wav"), ReadFileBytes(dir / "a.wav"));
  EXPECT_EQ(ReadFileBytes(dir / "out/b.ncw"), ReadFileBytes(dir / "b.ncw"));
}

}  // namespace
}  // namespace zorvik::test
