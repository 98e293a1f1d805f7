#pragma once
// Names are bytes and may hold control characters (a newline, an escape):
// written raw they would split the status line or drive the terminal. Every
// text the program shows passes through here first.

#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

// The text with each control character written as \xHH: the C0 controls,
// DEL, and the C1 controls in their UTF-8 form (two bytes, each escaped).
// Everything else passes unchanged, a backslash included.
std::string EscapeControlCharacters(std::string_view text);

// Names in quotes, separated by commas: "'smpl', 'cue ', 'LIST'".
std::string QuotedList(const std::vector<std::string>& names);

}  // namespace zorvik
