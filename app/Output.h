#pragma once
// Every message line ends with CR LF, on every platform.

#include <ostream>
#include <string_view>

namespace zorvik {

inline void WriteLine(std::ostream& out, std::string_view text = {}) { out << text << "\r\n"; }

}  // namespace zorvik
