// The status line on a terminal of a known width: the exact bytes it writes
// as texts replace one another, wrap onto more rows, stay above the next, and
// are blanked at the end; and its refusal where standard output is no
// terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>

#include "console/Console.h"
#include "platform/Error.h"

namespace zorvik::test {
namespace {

// Runs `use` with standard output on the given descriptor and returns what
// it wrote into the stream it was handed. Standard output is restored before
// anything is checked, so that the test's own output stays where it was.
std::string WithStandardOutput(int fd, const std::function<void(std::ostream&)>& use) {
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(fd, STDOUT_FILENO);
  std::ostringstream out;
  try {
    use(out);
  } catch (...) {
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    throw;
  }
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return out.str();
}

// A pseudo-terminal kColumns wide. The width the program asks for is kept
// for a while, so every case here uses the same one.
constexpr int kColumns = 10;

class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = kColumns;
    ::ioctl(terminal_, TIOCSWINSZ, &size);
  }
  ~Terminal() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  int Fd() const { return terminal_; }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

const std::string kSave = "\0337";
const std::string kRestore = "\0338";
const std::string kEraseRow = "\033[K";
const std::string kEraseBelow = "\033[J";
// Back from the end of a text that wrapped onto `rows` more rows to where it
// began, saved there anew.
std::string UpFrom(int rows) { return "\r\033[" + std::to_string(rows) + "A" + kSave; }

TEST(StatusLine, NeedsATerminal) {
  const int null = ::open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  try {
    WithStandardOutput(null, [](std::ostream& out) { StatusLine status(out); });
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "Can't get console info");
  }
  ::close(null);
}

TEST(StatusLine, WritesExactlyTheseBytes) {
  Terminal terminal;
  ASSERT_GE(terminal.Fd(), 0);
  const std::string written = WithStandardOutput(terminal.Fd(), [](std::ostream& out) {
    StatusLine status(out);
    status.Show("abc");
    status.Show("0123456789");             // fills the row: wraps only when more comes
    status.Show("0123456789AB");           // wraps onto one more row
    status.Show("012345678901234567890");  // onto two
    status.Show("a\nb\x1b");               // control characters are shown escaped
    status.KeepShown();                    // an error line was printed below it
    status.ShowInTurn("next");
    status.Finish();
  });
  const std::string expected = kSave +                                              //
                               kRestore + kEraseRow + "abc" +                       //
                               kRestore + kEraseRow + "0123456789" +                //
                               kRestore + kEraseRow + "0123456789AB" +              //
                               UpFrom(1) + kEraseBelow + "012345678901234567890" +  //
                               UpFrom(2) + kEraseBelow + "a\\x0Ab\\x1B" +           //
                               kSave +                                              //
                               kRestore + kEraseRow + "next" +                      //
                               kRestore + kEraseRow + "\r\n";
  EXPECT_EQ(written, expected);
}

TEST(StatusLine, CountsColumnsNotBytes) {
  Terminal terminal;
  ASSERT_GE(terminal.Fd(), 0);
  const std::string umlauts = "\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc\xc3\xbc";
  const std::string wide = "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5";
  const std::string written = WithStandardOutput(terminal.Fd(), [&](std::ostream& out) {
    StatusLine status(out);
    status.Show(umlauts);  // 10 letters of two bytes each: one row
    status.Show(wide);     // 6 characters of two columns each: two rows
    status.Finish();
  });
  EXPECT_EQ(written,
            kSave + kRestore + kEraseRow + umlauts + kRestore + kEraseRow + wide + UpFrom(1) + kEraseBelow + "\r\n");
}

}  // namespace
}  // namespace zorvik::test
