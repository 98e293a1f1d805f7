// What a person sees: the program run by a shell in a real terminal (tmux),
// and the screen read back afterwards.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/ProgramRunner.h"
#include "support/TempDir.h"
#include "support/WavFixture.h"

namespace zorvik::test {
namespace {

using Lines = std::vector<std::string>;

std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

Lines ScreenLines(const std::string& screen) {
  Lines lines;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = screen.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// How the terminal shows a line of ASCII text: cut into rows of the width.
Lines Wrapped(const std::string& text, std::size_t columns) {
  Lines rows;
  for (std::size_t at = 0; at < text.size(); at += columns) rows.push_back(text.substr(at, columns));
  return rows;
}

// A shell in a tmux pane of the given size, started in the directory, which
// holds the program as ./zorvik. The terminal is UTF-8; the shell runs in
// the locale given, or in none.
class TmuxPane {
 public:
  TmuxPane(const TempDir& dir, int columns, int rows, const std::string& locale = "")
      : tmux_("tmux -u -S '" + (dir / "tmux.socket") + "' ") {
    ::symlink(ProgramPath().c_str(), (dir / "zorvik").c_str());
    const std::string environment = locale.empty() ? "" : " LANG=" + locale;
    started_ = std::system((tmux_ + "new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) +
                            " -c '" + dir.Path() + "' \"env -i PS1='$ ' TERM=xterm" + environment +
                            " bash --norc --noprofile\"")
                               .c_str()) == 0;
    // Type only once the shell shows its prompt, so the keys are not echoed early.
    if (started_) WaitForScreen([](const Lines& lines) { return lines.size() == 1 && lines[0] == "$"; });
  }
  ~TmuxPane() { std::system((tmux_ + "kill-server").c_str()); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  bool Started() const { return started_; }

  // Types the command line followed by "; echo END" and returns the screen
  // once END shows above the next prompt.
  Lines Run(const std::string& command) {
    std::system((tmux_ + "send-keys '" + command + "; echo END' Enter").c_str());
    return WaitForScreen([](const Lines& shown) { return shown.size() >= 2 && shown[shown.size() - 2] == "END"; });
  }

 private:
  template <typename Done>
  Lines WaitForScreen(Done done) {
    Lines lines;
    for (int tries = 0; tries < 400; ++tries) {
      lines = ScreenLines(Capture(tmux_ + "capture-pane -p"));
      if (done(lines)) break;
      ::usleep(50000);
    }
    return lines;
  }

  std::string tmux_;
  bool started_ = false;
};

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TEST(RealTerminal, FailedFileStaysAndThePromptStartsOnAFreshLine) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  WriteWavFile(dir / "a.wav", {});
  WriteFileText(dir / "bad.wav", "text");
  WriteWavFile(dir / "c.wav", {});
  TmuxPane pane(dir, 70, 12);
  ASSERT_TRUE(pane.Started());
  const Lines expected = {
      "$ ./zorvik a.wav bad.wav c.wav; echo END",
      "[2 from 3]  bad.wav...",
      "  ERROR: bad.wav is not a correct WAV file",
      "  WAVPARSER: Wrong format or bad file header (RIFF)",
      "",
      "END",
      "$",
  };
  EXPECT_EQ(pane.Run("./zorvik a.wav bad.wav c.wav"), expected);
}

// The screen is full and the status line begins on its bottom row, where a
// text wider than the pane scrolls the screen as it wraps.
const std::string kFillThePane = "clear; seq 30; ";

// What the pane shows when the status line has gone without a trace: the
// numbers above, the blank line that ends the status line, END and the prompt.
Lines BlankedAtTheBottom(int rows) {
  Lines lines;
  for (int n = 30 - (rows - 4); n <= 30; ++n) lines.push_back(std::to_string(n));
  lines.insert(lines.end(), {"", "END", "$"});
  return lines;
}

struct WrappingCase {
  std::string name;
  std::string locale;
  std::vector<std::string> files;  // WAV files to make, below the pane's directory
  std::string arguments;
};

void PrintTo(const WrappingCase& c, std::ostream* out) { *out << c.name; }

class WrappedStatusTexts : public testing::TestWithParam<WrappingCase> {};

// Status texts of one, two and three rows, and one that just fills its row,
// leave the screen as short ones do.
TEST_P(WrappedStatusTexts, LeaveTheScreenAsShortOnesDo) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  const WrappingCase& c = GetParam();
  TempDir dir;
  for (const std::string& file : c.files) {
    const std::string folder = file.substr(0, file.rfind('/'));
    if (folder != file) ::mkdir((dir / folder).c_str(), 0777);
    WriteWavFile(dir / file, {1, 16, 8000, 100, 3});
  }
  WriteFileText(dir / "files.lst", "@zorviklist1\n" + [&] {
    std::string names;
    for (const std::string& file : c.files) names += file + "\n";
    return names;
  }());
  constexpr int kRows = 12;
  TmuxPane pane(dir, 40, kRows, c.locale);
  ASSERT_TRUE(pane.Started());
  EXPECT_EQ(pane.Run(kFillThePane + "./zorvik " + c.arguments), BlankedAtTheBottom(kRows));
}

const std::string kLongFolder = "a_rather_long_directory_name_of_samples";
// 21 Japanese characters of two columns each (グランドピアノのサンプルライブラリーですね):
// with "[1 from 1]  " and ".wav..." 61 columns, two rows. Counted as bytes
// they would be 82 columns, as characters 40.
const std::string kWideName =
    "\xe3\x82\xb0\xe3\x83\xa9\xe3\x83\xb3\xe3\x83\x89\xe3\x83\x94\xe3\x82\xa2\xe3\x83\x8e"
    "\xe3\x81\xae\xe3\x82\xb5\xe3\x83\xb3\xe3\x83\x97\xe3\x83\xab\xe3\x83\xa9\xe3\x82\xa4"
    "\xe3\x83\x96\xe3\x83\xa9\xe3\x83\xaa\xe3\x83\xbc\xe3\x81\xa7\xe3\x81\x99\xe3\x81\xad.wav";

INSTANTIATE_TEST_SUITE_P(
    FortyColumns, WrappedStatusTexts,
    testing::Values(
        // "[k from 6]  " and the name: 79 columns, two rows each.
        WrappingCase{"SixLongNamesInFileMode", "",
                     {kLongFolder + "/grand_piano_1.wav", kLongFolder + "/grand_piano_2.wav",
                      kLongFolder + "/grand_piano_3.wav", kLongFolder + "/grand_piano_4.wav",
                      kLongFolder + "/grand_piano_5.wav", kLongFolder + "/grand_piano_6.wav"},
                     "a*/*.wav"},
        // 40 columns (one full row, the cursor stays on it), then three rows,
        // one row, and 41 columns.
        WrappingCase{"ListModeRowsOfEveryKind", "",
                     {"a_row_of_exactly_40_c.wav",
                      kLongFolder + "/and_a_name_that_takes_a_third_row_of_its_own.wav", "short.wav",
                      "a_row_and_one_column_x.wav"},
                     "-l files.lst"},
        WrappingCase{"WideCharactersInAUtf8Locale", "C.UTF-8", {kWideName}, "*.wav"},
        // Where no locale is set, the terminal is taken to be UTF-8 all the same.
        WrappingCase{"WideCharactersWithoutALocale", "", {kWideName}, "*.wav"},
        // "[1 from 1]  x", then 30 characters of two columns and ".wav...": 80
        // columns, but the 14th character does not fit in the last column of
        // the first row and begins the second, so the text takes three rows.
        WrappingCase{"AWideCharacterMovesToTheNextRowWhole", "C.UTF-8",
                     {"x" + [] {
                        std::string name;
                        for (int i = 0; i < 30; ++i) name += "\xe3\x83\x94";  // ピ
                        return name;
                      }() + ".wav"},
                     "*.wav"}),
    [](const testing::TestParamInfo<WrappingCase>& param) { return param.param.name; });

// An error below a wrapped status text stays, and so does the text above it.
TEST(RealTerminal, ErrorsBelowAWrappedStatusTextStay) {
  if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  ::mkdir((dir / kLongFolder).c_str(), 0777);
  WriteWavFile(dir / (kLongFolder + "/a.wav"), {});
  WriteFileText(dir / (kLongFolder + "/bad.wav"), "text");
  WriteWavFile(dir / (kLongFolder + "/c.wav"), {});
  constexpr int kRows = 12;
  TmuxPane pane(dir, 40, kRows);
  ASSERT_TRUE(pane.Started());
  Lines expected;
  for (const auto& text : {"[2 from 3]  " + kLongFolder + "/bad.wav...",
                           "  ERROR: " + kLongFolder + "/bad.wav is not a correct WAV file",
                           std::string("  WAVPARSER: Wrong format or bad file header (RIFF)")}) {
    for (const std::string& row : Wrapped(text, 40)) expected.push_back(row);
  }
  expected.insert(expected.end(), {"", "END", "$"});
  Lines lines = pane.Run(kFillThePane + "./zorvik a*/*.wav");
  ASSERT_GE(lines.size(), expected.size());
  lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(expected.size()));
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace zorvik::test
