#pragma once
// The C boundary: every call of the library runs inside Guarded, which turns
// whatever the codec throws into a status code and the calling thread's last
// error message, so that no exception crosses into the caller's code.

#include <exception>
#include <string>

#include "zorvik.h"

namespace zorvik::api {

// A refusal of the library's own, with the status it reports.
class ApiError : public std::exception {
 public:
  ApiError(zorvik_status status, std::string message) : status_(status), message_(std::move(message)) {}
  zorvik_status Status() const { return status_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  zorvik_status status_;
  std::string message_;
};

// Throws ApiError(ZORVIK_ERROR_ARGUMENT, message) unless `holds`.
void Require(bool holds, const char* message);

// Records the message for this thread and returns the status.
int Fail(zorvik_status status, const std::string& message);

// What a codec error means where it arose: a damaged file while reading, a
// failed write while writing. Errors that say more (a failed callback, a
// failed proof, memory) keep their own status.
int FailWithCurrentException(zorvik_status codec_error);

// Runs `call` (returning a status) with the last error cleared; anything it
// throws becomes a status and a message.
template <class Call>
int Guarded(zorvik_status codec_error, Call call) noexcept {
  try {
    Fail(ZORVIK_OK, "");
    return call();
  } catch (...) {
    return FailWithCurrentException(codec_error);
  }
}

}  // namespace zorvik::api
