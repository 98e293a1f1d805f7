#pragma once
// Names are bytes and may hold control characters (a newline, an escape) or
// bytes that are no UTF-8: written raw they would split the status line,
// drive the terminal, or show as something else than the name. Every text
// the program shows passes through here first.

#include <string>
#include <string_view>

namespace zorvik {

// The text with each control character written as \xHH: the C0 controls,
// DEL, and the C1 controls in their UTF-8 form (two bytes, each escaped); and
// each byte that is not part of a valid UTF-8 sequence (a lone lead or
// continuation byte, an overlong form, a surrogate, past U+10FFFF) written
// the same way. Everything else passes unchanged, a backslash included.
std::string EscapeControlCharacters(std::string_view text);

}  // namespace zorvik
