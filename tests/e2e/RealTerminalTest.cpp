// What a person sees: the program run by a shell in a real terminal (tmux),
// and the screen read back afterwards.

#include <gtest/gtest.h>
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

std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    ::pclose(pipe);
  }
  return text;
}

std::vector<std::string> ScreenLines(const std::string& screen) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = screen.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = screen.substr(start, end - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

TEST(RealTerminal, FailedFileStaysAndThePromptStartsOnAFreshLine) {
  if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  WriteWavFile(dir / "a.wav", {});
  WriteFileText(dir / "bad.wav", "text");
  WriteWavFile(dir / "c.wav", {});
  ASSERT_EQ(::symlink(ProgramPath().c_str(), (dir / "zorvik").c_str()), 0);
  const std::string tmux = "tmux -S '" + (dir / "tmux.socket") + "' ";
  ASSERT_EQ(std::system((tmux + "new-session -d -x 70 -y 12 -c '" + dir.Path() +
                         "' \"env -i PS1='$ ' TERM=xterm bash --norc --noprofile\"")
                            .c_str()),
            0);
  const auto wait_for_screen = [&](auto done) {
    std::vector<std::string> lines;
    for (int tries = 0; tries < 400; ++tries) {
      lines = ScreenLines(Capture(tmux + "capture-pane -p"));
      if (done(lines)) break;
      ::usleep(50000);
    }
    return lines;
  };
  // Type only once the shell shows its prompt, so the keys are not echoed early.
  wait_for_screen([](const auto& lines) { return lines.size() == 1 && lines[0] == "$"; });
  std::system((tmux + "send-keys './zorvik a.wav bad.wav c.wav; echo END' Enter").c_str());
  const std::vector<std::string> lines = wait_for_screen(
      [](const auto& shown) { return shown.size() >= 2 && shown[shown.size() - 2] == "END"; });
  std::system((tmux + "kill-server").c_str());
  const std::vector<std::string> expected = {
      "$ ./zorvik a.wav bad.wav c.wav; echo END",
      "[2 from 3]  bad.wav...",
      "  ERROR: bad.wav is not a correct WAV file",
      "  WAVPARSER: Wrong format or bad file header (RIFF)",
      "",
      "END",
      "$",
  };
  EXPECT_EQ(lines, expected);
}

}  // namespace
}  // namespace zorvik::test
