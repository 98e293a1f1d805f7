#pragma once
// Every message line ends with CR LF, on every platform, and shows the
// control characters of the names in it escaped.

#include <ostream>
#include <string_view>

#include "console/ShownText.h"

namespace zorvik {

inline void WriteLine(std::ostream& out, std::string_view text = {}) {
  out << EscapeControlCharacters(text) << "\r\n";
}

}  // namespace zorvik
