#include "platform/Terminal.h"

#if defined(_WIN32)
#include <windows.h>

#include <string>

namespace zorvik {

namespace {

// Only one position is remembered at a time, as the callers expect.
COORD saved_cursor{0, 0};

HANDLE OutputHandle() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// Fails when standard output is not a console screen buffer (a file, a pipe).
bool ReadScreenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) {
  return ::GetConsoleScreenBufferInfo(OutputHandle(), &info) != 0;
}

}  // namespace

bool QueryConsoleWidth(int& columns) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ReadScreenInfo(info)) return false;
  columns = info.dwSize.X;
  return true;
}

// The console moves its cursor on its own, outside the stream: whatever the
// stream still holds must reach the console before each cursor call.
void SaveConsoleCursor(std::ostream& out) {
  out.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (ReadScreenInfo(info)) saved_cursor = info.dwCursorPosition;
}

void RestoreConsoleCursor(std::ostream& out) {
  out.flush();
  ::SetConsoleCursorPosition(OutputHandle(), saved_cursor);
}

// Blanks up to the row's last column but one, so that the console does not
// wrap to the next row, then puts the cursor back.
void EraseRestOfRow(std::ostream& out) {
  out.flush();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!ReadScreenInfo(info)) return;
  const int blanks = info.dwSize.X - 1 - info.dwCursorPosition.X;
  if (blanks > 0) out << std::string(static_cast<std::size_t>(blanks), ' ') << std::flush;
  ::SetConsoleCursorPosition(OutputHandle(), info.dwCursorPosition);
}

}  // namespace zorvik
#else
#include <sys/ioctl.h>
#include <unistd.h>

namespace zorvik {

bool QueryConsoleWidth(int& columns) {
  struct winsize size {};
  if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  return true;
}

// The terminal's own save-cursor and restore-cursor sequences. They travel in
// the stream, after everything written before them, so they need no flush of
// their own: a status update reaches the terminal in one write.
void SaveConsoleCursor(std::ostream& out) { out << "\x1b" "7"; }

void RestoreConsoleCursor(std::ostream& out) { out << "\x1b" "8"; }

// Erase in line, from the cursor to the end: no blanks that could wrap.
void EraseRestOfRow(std::ostream& out) { out << "\x1b[K"; }

}  // namespace zorvik
#endif
