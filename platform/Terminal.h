#pragma once
// The console of standard output, as the status line needs it: its width, the
// rows a text takes on it, and saving, restoring and blanking from the
// cursor. Text and control sequences go through the same buffered output
// stream; where the console moves its cursor outside that stream (Windows),
// the stream is flushed before every cursor call.

#include <ostream>
#include <string>

namespace zorvik {

// True, with the width in columns, when standard output is a console.
bool QueryConsoleWidth(int& columns);

// The rows below its first that the text wraps onto, written from the first
// column of a console `columns` wide. A character takes the columns the
// console gives it (two for a wide one, which begins the next row where it
// does not fit in the last column), a byte that is no character of the
// console's encoding one.
int TextWrappedRows(const std::string& text, int columns);

// Remembers the cursor position (one position at a time).
void SaveConsoleCursor(std::ostream& out);

// Moves the cursor to the remembered position. Since the save, text has been
// written that began there and wrapped onto `wrapped_rows` rows below it; on
// the bottom row each of them scrolled the screen. The position is still
// remembered afterwards.
void RestoreConsoleCursor(std::ostream& out, int wrapped_rows);

// Blanks the rest of the cursor's row and the `wrapped_rows` rows below it,
// and leaves the cursor where it was.
void EraseRows(std::ostream& out, int wrapped_rows);

}  // namespace zorvik
