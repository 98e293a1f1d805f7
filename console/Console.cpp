#include "console/Console.h"

#include "console/ShownText.h"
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

void RestoreCursorPosition(std::ostream& out, int wrapped_rows) { RestoreConsoleCursor(out, wrapped_rows); }

int ClearLine(std::ostream& out, int wrapped_rows) {
  const int columns = ConsoleWidth();
  if (columns > 1) EraseRows(out, wrapped_rows);
  return columns;
}

StatusLine::StatusLine(std::ostream& out) : out_(out) { SaveCursorPosition(out_); }

void StatusLine::Show(const std::string& text) {
  Replace(text);
  out_.flush();
  flushed_ = std::chrono::steady_clock::now();
}

void StatusLine::ShowInTurn(const std::string& text) {
  Replace(text);
  const auto now = std::chrono::steady_clock::now();
  if (now - flushed_ < kRefresh) return;
  out_.flush();
  flushed_ = now;
}

void StatusLine::Replace(const std::string& text) {
  RestoreCursorPosition(out_, wrapped_rows_);
  const int columns = ClearLine(out_, wrapped_rows_);
  const std::string shown = EscapeControlCharacters(text);
  out_ << shown;
  // The status line begins in the first column: the program starts on a
  // fresh row, and every line printed before a new save is ended.
  wrapped_rows_ = TextWrappedRows(shown, columns);
}

void StatusLine::KeepShown() {
  SaveCursorPosition(out_);
  wrapped_rows_ = 0;
}

void StatusLine::Finish() {
  RestoreCursorPosition(out_, wrapped_rows_);
  ClearLine(out_, wrapped_rows_);
  out_ << "\r\n" << std::flush;
}

}  // namespace zorvik
