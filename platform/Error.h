#pragma once
// The one exception type of the program: it carries only a message text. The
// codec, the path operations and the console raise it; nothing catches it but
// the process entry, which prints the message and exits with code 1 (and the
// WAV-to-NCW conversion, for a source it reports as rejected, see codec/Pcm.h).

#include <stdexcept>
#include <string>

namespace zorvik {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace zorvik
