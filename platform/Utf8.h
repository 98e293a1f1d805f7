#pragma once
// Windows names and texts are UTF-16 inside the system's wide-character
// interfaces; the program itself carries them as UTF-8. These two conversions
// are used only by the Windows side of the platform layer.

#if defined(_WIN32)
#include <string>

namespace zorvik {

// UTF-8 to UTF-16; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring Widen(const std::string& text);

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Narrow(const std::wstring& text);

}  // namespace zorvik
#endif
