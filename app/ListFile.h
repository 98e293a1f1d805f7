#pragma once
// The text of a list file as lines: single-byte text, lines ended by CR LF,
// LF or CR. Every line is trimmed of characters 0 to 32 at both ends and
// blank lines are dropped. A NUL byte does not end the text: it would cut a
// name short or hide the names after it, so a list that holds one is
// refused, naming its line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvik {

std::vector<std::string> SplitListText(std::string_view text);

struct ListLine {
  std::size_t Number;  // counted from 1, as an editor counts them
  std::string Text;    // as it stands, without its line end
};

// The first line that holds a NUL byte.
std::optional<ListLine> FirstLineWithNul(std::string_view text);

struct ListText {
  std::vector<std::string> Lines;
  std::optional<ListLine> LineWithNul;
};

// Reads and splits the named file. Throws "Can't open list file" when it
// cannot be read.
ListText ReadListFile(const std::string& name);

}  // namespace zorvik
