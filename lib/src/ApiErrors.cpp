#include "ApiErrors.h"

#include <new>

#include "codec/EncodingMismatch.h"
#include "codec/Pcm.h"
#include "platform/Error.h"

namespace zorvik::api {
namespace {

// Each thread's own, so that threads with separate handles never see each
// other's messages.
thread_local std::string last_error;

}  // namespace

void Require(bool holds, const char* message) {
  if (!holds) throw ApiError(ZORVIK_ERROR_ARGUMENT, message);
}

int Fail(zorvik_status status, const std::string& message) {
  try {
    last_error = message;
  } catch (...) {
    last_error.clear();  // no memory for the message: the status still says what failed
  }
  return status;
}

int FailWithCurrentException(zorvik_status codec_error) {
  try {
    throw;
  } catch (const ApiError& e) {
    return Fail(e.Status(), e.what());
  } catch (const EncodingMismatch& e) {
    return Fail(ZORVIK_ERROR_VERIFY, e.what());
  } catch (const SampleReadError& e) {
    return Fail(ZORVIK_ERROR_CALLBACK, e.what());
  } catch (const Error& e) {
    return Fail(codec_error, e.what());
  } catch (const std::bad_alloc&) {
    return Fail(ZORVIK_ERROR_MEMORY, "out of memory");
  } catch (const std::exception& e) {
    return Fail(ZORVIK_ERROR_INTERNAL, e.what());
  } catch (...) {
    return Fail(ZORVIK_ERROR_INTERNAL, "unknown failure");
  }
}

}  // namespace zorvik::api

extern "C" {

const char* zorvik_last_error(void) { return zorvik::api::last_error.c_str(); }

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

size_t zorvik_frame_bytes(const zorvik_format* format) {
  return format == nullptr ? 0 : size_t{format->channels} * (format->bits / 8u);
}

}  // extern "C"
