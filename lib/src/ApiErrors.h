#pragma once
// The C boundary: every call of the library runs inside Guarded, which turns
// whatever the codec throws into a status code and the calling thread's last
// error message, so that no exception crosses into the caller's code.
// Messages name the file the call is about, where there is one, and the
// system's reason, where the system gave one.

#include <exception>
#include <string>
#include <system_error>

#include "zorvik.h"

namespace zorvik::api {

// A refusal of the library's own, with the status it reports and, for a
// failure of the system, its reason (an errno value).
class ApiError : public std::exception {
 public:
  ApiError(zorvik_status status, std::string message, int system_error = 0)
      : status_(status), message_(std::move(message)), system_error_(system_error) {}
  zorvik_status Status() const { return status_; }
  int SystemError() const { return system_error_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  zorvik_status status_;
  std::string message_;
  int system_error_;
};

// Throws ApiError(ZORVIK_ERROR_ARGUMENT, message) unless `holds`.
void Require(bool holds, const char* message);

// The errno value of a reason of the system's, 0 for any other reason.
int ErrnoOf(const std::error_code& reason);

// ZORVIK_ERROR_IO for a file operation the system refused: "WHAT 'NAME':
// REASON", with the reason's errno value when it is one of the system's.
[[noreturn]] void ThrowFileFailure(const std::string& what, const std::string& name, const std::error_code& reason);

// Records the message (and errno value) for this thread and returns the
// status.
zorvik_status Fail(zorvik_status status, const std::string& message, int system_error = 0);

// What a codec error means where it arose: a damaged file while reading, a
// failed write while writing. Errors that say more (a failed callback, a
// failed proof, memory) keep their own status. `subject` is the file the
// call is about (empty for callbacks): the codec's messages name none.
zorvik_status FailWithCurrentException(zorvik_status codec_error, const char* subject);

// Runs `call` (returning a status) with the last error cleared; anything it
// throws becomes a status and a message.
template <class Call>
zorvik_status Guarded(zorvik_status codec_error, const char* subject, Call call) noexcept {
  try {
    Fail(ZORVIK_OK, "");
    return call();
  } catch (...) {
    return FailWithCurrentException(codec_error, subject);
  }
}

template <class Call>
zorvik_status Guarded(zorvik_status codec_error, Call call) noexcept {
  return Guarded(codec_error, "", call);
}

}  // namespace zorvik::api
