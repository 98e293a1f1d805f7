#pragma once
// Fresh names for the files outputs are written into before they are named.

#include <cerrno>
#include <string>

namespace zorvik {

// Six letters and digits for a temporary name. They need not be secret: the
// file is made only where no entry of the name exists, so a name that is
// taken is only a reason to try the next. They only have to differ between
// processes and threads.
std::string RandomNamePart();

// As many names as mkstemp tries before it gives up on a directory.
inline constexpr int kTempNameTries = 62 * 62 * 62;

// Makes an entry under fresh temporary names in dir (which ends in a
// delimiter) until `make` succeeds or fails for another reason than the name
// being taken (errno EEXIST); its result. `name` is the last name tried.
template <class Make>
int WithUniqueName(const std::string& dir, std::string& name, Make make) {
  for (int tries = 0; tries < kTempNameTries; ++tries) {
    name = dir + ".zorvik-" + RandomNamePart() + ".tmp";
    const int result = make(name);
    if (result >= 0 || (errno != EEXIST && errno != EINTR)) return result;
  }
  return -1;
}

}  // namespace zorvik
