#pragma once
// The bytes the status line writes to a terminal, to build exact expectations.

#include <string>

namespace zorvik::test::screen {

inline const std::string kSave = "\x1b" "7";
// The cursor goes back to the saved place and the rest of the row is blanked.
inline const std::string kBlank = "\x1b" "8" "\x1b[K";

inline std::string Show(const std::string& text) { return kBlank + text; }
// After a text that wrapped onto `rows` rows below its first: the cursor goes
// up to where it began, saves that place anew, and every row is blanked.
inline std::string BlankWrapped(int rows) { return "\r\x1b[" + std::to_string(rows) + "A" + kSave + "\x1b[J"; }
inline std::string Line(const std::string& text = "") { return text + "\r\n"; }
// The end of file mode and list mode: the last status text blanked, the line ended.
inline const std::string kFinish = kBlank + "\r\n";

}  // namespace zorvik::test::screen
