#pragma once
// The console status line: one line that shows the file being converted and
// is overwritten by the next, while error lines printed in between stay.

#include <ostream>
#include <string>

namespace zorvik {

// Remembers where the status line begins. Throws "Can't get console info"
// when standard output is not a console.
void SaveCursorPosition(std::ostream& out);

// Moves the cursor back to the remembered position.
void RestoreCursorPosition(std::ostream& out);

// Blanks the rest of the status line from the cursor; with ReturnCursor the
// cursor is left where the blanks began. Throws "Can't get console info" when
// standard output is not a console.
void ClearLine(std::ostream& out, bool ReturnCursor);

// The pattern the mode drivers share.
class StatusLine {
 public:
  // The status line begins where the cursor stands now.
  explicit StatusLine(std::ostream& out);
  // Replaces the previous status text with this one (no line end).
  void Show(const std::string& text);
  // After a step printed lines of its own: they stay, and the next status
  // text begins below them.
  void KeepShown();
  // Blanks the last status text and ends the line.
  void Finish();

 private:
  std::ostream& out_;
};

}  // namespace zorvik
