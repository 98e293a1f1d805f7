#include "console/Console.h"

#include "platform/Error.h"
#include "platform/Terminal.h"

namespace zorvik {

namespace {

int ConsoleWidth() {
  int columns = 0;
  if (!QueryConsoleWidth(columns)) throw Error("Can't get console info");
  return columns;
}

}  // namespace

// The platform's cursor calls see to it that what the stream holds reaches the
// console before them; the status texts are flushed when complete.
void SaveCursorPosition(std::ostream& out) {
  ConsoleWidth();
  SaveConsoleCursor(out);
}

void RestoreCursorPosition(std::ostream& out) { RestoreConsoleCursor(out); }

void ClearLine(std::ostream& out, bool ReturnCursor) {
  const int columns = ConsoleWidth();
  if (columns <= 1) return;
  if (ReturnCursor) {
    EraseRestOfRow(out);
  } else {
    out << std::string(static_cast<std::size_t>(columns - 1), ' ') << std::flush;
  }
}

StatusLine::StatusLine(std::ostream& out) : out_(out) { SaveCursorPosition(out_); }

void StatusLine::Show(const std::string& text) {
  RestoreCursorPosition(out_);
  ClearLine(out_, true);
  out_ << text << std::flush;
}

void StatusLine::KeepShown() { SaveCursorPosition(out_); }

void StatusLine::Finish() {
  RestoreCursorPosition(out_);
  ClearLine(out_, true);
  out_ << "\r\n" << std::flush;
}

}  // namespace zorvik
