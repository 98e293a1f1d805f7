#pragma once
// The console of standard output, as the status line needs it: its width, and
// saving, restoring and blanking from the cursor. Text and control sequences
// go through the same buffered output stream; where the console moves its
// cursor outside that stream (Windows), the stream is flushed before every
// cursor call.

#include <ostream>

namespace zorvik {

// True, with the width in columns, when standard output is a console.
bool QueryConsoleWidth(int& columns);

// Remembers the cursor position (one position at a time).
void SaveConsoleCursor(std::ostream& out);

// Moves the cursor to the remembered position.
void RestoreConsoleCursor(std::ostream& out);

// Blanks the rest of the cursor's row and leaves the cursor where it was.
void EraseRestOfRow(std::ostream& out);

}  // namespace zorvik
