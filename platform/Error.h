#pragma once
// The one exception type of the program: it carries a message text and, where
// the system said why a file operation failed, a detail that names the file
// and the reason, and the system's code for it (the library's callers get
// the errno value as well as the words). The codec, the path operations and
// the console raise it; the front ends catch it. The program's entry prints
// the message, the detail on a line of its own, and exits with code 1; with
// -k the run reports it for its file and goes on. The page and the library
// report it for the one file or call. The conversion core
// (bridge/Conversion.h) turns the two that mean a refused source
// (codec/Pcm.h, codec/EncodingMismatch.h) into a rejection.

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>

namespace zorvik {

class Error : public std::runtime_error {
 public:
  explicit Error(const std::string& message, std::string detail = {}, std::error_code reason = {})
      : std::runtime_error(message), detail_(std::move(detail)), reason_(reason) {}

  // "'NAME': REASON", or empty when no file and reason are known.
  const std::string& Detail() const noexcept { return detail_; }
  // The system's reason, or no code when the system gave none.
  const std::error_code& Reason() const noexcept { return reason_; }

 private:
  std::string detail_;
  std::error_code reason_;
};

// The detail of a failure of a file, with the reason in words.
inline std::string FailureDetail(const std::string& name, const std::string& reason) {
  return "'" + name + "': " + reason;
}

// The detail of a failure the system reported for a file.
inline std::string FailureDetail(const std::string& name, const std::error_code& reason) {
  return FailureDetail(name, reason.message());
}

// The words for an error that ends a conversion or a run: the message of
// the program's own errors, and what could not be had for the system's.
inline std::string MessageOf(const std::exception& error) {
  if (dynamic_cast<const std::bad_alloc*>(&error)) return "Not enough memory";
  return error.what();
}

}  // namespace zorvik
