#pragma once
// The console status line: one line that shows the file being converted and
// is overwritten by the next, while error lines printed in between stay.

#include <chrono>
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
  // The same, for a text that the next one soon replaces: the text reaches
  // the console with the next flush of the stream, and at the latest with
  // the first text shown once kRefresh has passed. The bytes are those of
  // Show; they only reach the console in fewer writes.
  void ShowInTurn(const std::string& text);
  // After a step printed lines of its own: they stay, and the next status
  // text begins below them.
  void KeepShown();
  // Blanks the last status text and ends the line.
  void Finish();

 private:
  // About a screen's refresh: a console shows no more of many texts a
  // second than this lets through.
  static constexpr std::chrono::milliseconds kRefresh{20};

  // Writes the text in place of the previous one, without a flush.
  void Replace(const std::string& text);

  std::ostream& out_;
  std::chrono::steady_clock::time_point flushed_;
  // The rows below the saved position that the text shown since wrapped onto.
  int wrapped_rows_ = 0;
};

}  // namespace zorvik
