#pragma once
// The console of standard output, as the status line needs it: its width, the
// columns a text takes on it, and saving, restoring and blanking from the
// cursor. Text and control sequences go through the same buffered output
// stream; where the console moves its cursor outside that stream (Windows),
// the stream is flushed before every cursor call.

#include <ostream>
#include <string>

namespace zorvik {

// True, with the width in columns, when standard output is a console.
bool QueryConsoleWidth(int& columns);

// The columns the text takes on the console: a multi-byte character counts
// as the console shows it (two for a wide one), a byte that is no character
// of the console's encoding as one.
int TextColumns(const std::string& text);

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
