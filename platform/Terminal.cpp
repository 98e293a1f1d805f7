#include "platform/Terminal.h"

#if defined(_WIN32)
#error "The Windows console services are not written yet"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace zorvik {

bool QueryConsoleWidth(int& columns) {
  struct winsize size {};
  if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  columns = size.ws_col;
  return true;
}

// The terminal's own save-cursor and restore-cursor sequences.
void SaveConsoleCursor(std::ostream& out) { out << "\x1b" "7" << std::flush; }

void RestoreConsoleCursor(std::ostream& out) { out << "\x1b" "8" << std::flush; }

// Erase in line, from the cursor to the end: no blanks that could wrap.
void EraseRestOfRow(std::ostream& out) { out << "\x1b[K" << std::flush; }

}  // namespace zorvik
