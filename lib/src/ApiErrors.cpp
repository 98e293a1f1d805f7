/*
 * Turns whatever exception is in flight into a status code, a message and an errno value, the last
 * two held in thread-local variables that the C functions at the end read back. Fail is the one
 * place that writes both variables, so a message and its errno value belong to the same call.
 * Require and ThrowFileFailure raise ApiError with its status already chosen; codec errors get
 * theirs in FailWithCurrentException, which also puts the subject and any detail around the
 * codec's text.
 */
#include "ApiErrors.h"

#include <cerrno>
#include <new>
#include <string_view>

#include "codec/EncodingMismatch.h"
#include "codec/Pcm.h"
#include "platform/Error.h"

namespace zorvik::api {
namespace {

// Each thread's own, so that threads with separate handles never see each
// other's messages.
thread_local std::string last_error;
thread_local int last_errno = 0;

// The codec's message without the name of the codec's part that raised it
// ("NCWPARSER.Decode: "), which means nothing to a caller of the library.
std::string_view WithoutPart(std::string_view message) {
  constexpr std::string_view kPart = "NCWPARSER";
  if (message.substr(0, kPart.size()) != kPart) return message;
  const std::size_t end = message.find(": ");
  // Cuts after the first ": ", so "NCWPARSER.Decode: bad block" becomes "bad block". The result is
  // a view into the argument, which must outlive it.
  return end == std::string_view::npos ? message : message.substr(end + 2);
}

// "'NAME': MESSAGE", or the message alone where the call is about no file.
std::string AboutFile(const char* subject, std::string_view message) {
  std::string text;
  if (*subject != '\0') text = FailureDetail(subject, "");
  text += message;
  return text;
}

std::string CodecMessage(const Error& e, const char* subject) {
  std::string text = AboutFile(subject, WithoutPart(e.what()));
  if (!e.Detail().empty()) text += " (" + e.Detail() + ")";
  return text;
}

}  // namespace

void Require(bool holds, const char* message) {
  if (!holds) throw ApiError(ZORVIK_ERROR_ARGUMENT, message);
}

int ErrnoOf(const std::error_code& reason) {
  // A value from another category, such as a library's own error numbers, would be mistaken for an
  // errno, so it becomes 0.
  const bool systems = reason.category() == std::system_category() || reason.category() == std::generic_category();
  return systems ? reason.value() : 0;
}

void ThrowFileFailure(const std::string& what, const std::string& name, const std::error_code& reason) {
  throw ApiError(ZORVIK_ERROR_IO, what + " " + FailureDetail(name, reason), ErrnoOf(reason));
}

zorvik_status Fail(zorvik_status status, const std::string& message, int system_error) {
  // Set before the message, whose copy may throw, so the errno value is recorded even when the
  // text is lost.
  last_errno = system_error;
  try {
    last_error = message;
  } catch (...) {
    last_error.clear();  // no memory for the message: the status still says what failed
  }
  return status;
}

zorvik_status FailWithCurrentException(zorvik_status codec_error, const char* subject) {
  try {
    try {
      // Rethrows the exception being handled, so this function may be called only from inside a
      // catch block; elsewhere a bare throw ends the process. The handlers run from specific to
      // general: Error placed first would take the mismatch and callback errors and report them as
      // codec_error.
      throw;
    } catch (const ApiError& e) {
      return Fail(e.Status(), e.what(), e.SystemError());
    } catch (const EncodingMismatch& e) {
      return Fail(ZORVIK_ERROR_VERIFY, CodecMessage(e, subject));
    } catch (const SampleReadError& e) {
      return Fail(ZORVIK_ERROR_CALLBACK, CodecMessage(e, subject));
    } catch (const Error& e) {
      return Fail(codec_error, CodecMessage(e, subject), ErrnoOf(e.Reason()));
    } catch (const std::bad_alloc&) {
      return Fail(ZORVIK_ERROR_MEMORY, AboutFile(subject, "out of memory"), ENOMEM);
    } catch (const std::exception& e) {
      return Fail(ZORVIK_ERROR_INTERNAL, AboutFile(subject, e.what()));
    } catch (...) {
      return Fail(ZORVIK_ERROR_INTERNAL, AboutFile(subject, "unknown failure"));
    }
  } catch (...) {
    // Reached when building a message throws in a handler above; an empty string needs no
    // allocation.
    return Fail(ZORVIK_ERROR_MEMORY, "");  // no memory for the words
  }
}

}  // namespace zorvik::api

extern "C" {

const char* zorvik_last_error(void) { return zorvik::api::last_error.c_str(); }

int zorvik_last_errno(void) { return zorvik::api::last_errno; }

const char* zorvik_status_text(int status) {
  switch (status) {
    case ZORVIK_OK: return "success";
    case ZORVIK_ERROR_ARGUMENT: return "invalid argument";
    case ZORVIK_ERROR_IO: return "input or output failed";
    case ZORVIK_ERROR_FORMAT: return "not a readable NCW file";
    case ZORVIK_ERROR_CALLBACK: return "a callback failed";
    case ZORVIK_ERROR_VERIFY: return "a coded block did not decode to its samples";
    case ZORVIK_ERROR_MEMORY: return "out of memory";
    case ZORVIK_ERROR_INTERNAL: return "internal failure";
    default: return "unknown status";
  }
}

const char* zorvik_version(void) { return ZORVIK_LIBRARY_VERSION; }

long zorvik_version_number(void) { return ZORVIK_VERSION_NUMBER; }

size_t zorvik_frame_bytes(const zorvik_format* format) {
  // Stereo at 24 bits gives 2 * (24 / 8) = 6. Nothing is validated here: 12 bits would count as 1
  // byte.
  return format == nullptr ? 0 : size_t{format->channels} * (format->bits / 8u);
}

}  // extern "C"
