#pragma once
// The console status line: one line that shows the file being converted and
// is overwritten by the next, while error lines printed in between stay.

#include <ostream>
#include <string>

namespace zorvik {

// Remembers where the status line begins. Throws "Can't get console info"
// when standard output is not a console.
void SaveCursorPosition(std::ostream& out);

// Moves the cursor back to the remembered position, where the status text
// written since began; that text wrapped onto `wrapped_rows` rows below its
// first.
void RestoreCursorPosition(std::ostream& out, int wrapped_rows);

// Blanks the status text from the cursor on, the rest of its first row and
// the `wrapped_rows` rows below, and leaves the cursor where the blanks began.
// Returns the console's width in columns. Throws "Can't get console info" when
// standard output is not a console.
int ClearLine(std::ostream& out, int wrapped_rows);

// The pattern the mode drivers share.
class StatusLine {
 public:
  // The status line begins where the cursor stands now.
  explicit StatusLine(std::ostream& out);
  // Replaces the previous status text with this one (no line end), its
  // control characters escaped.
  void Show(const std::string& text);
  // After a step printed lines of its own: they stay, and the next status
  // text begins below them.
  void KeepShown();
  // Blanks the last status text and ends the line.
  void Finish();

 private:
  std::ostream& out_;
  // The rows below the saved position that the text shown since wrapped onto.
  int wrapped_rows_ = 0;
};

}  // namespace zorvik
