#pragma once
// The text of a list file as lines: single-byte text, lines ended by CR LF,
// LF or CR, the text ended by a NUL byte. Every line is trimmed of characters
// 0 to 32 at both ends and blank lines are dropped.

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

std::vector<std::string> SplitListText(std::string_view text);

// Reads and splits the named file. Throws "Can't open list file" when it
// cannot be read.
std::vector<std::string> ReadListFile(const std::string& name);

}  // namespace zorvik
