#include "platform/OpenFiles.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#if !defined(_WIN32)
#include <sys/resource.h>
#endif

namespace zorvik {

namespace {

// A close on another thread usually comes within milliseconds; after five
// seconds the open fails as the system made it fail.
constexpr auto kWaitStep = std::chrono::milliseconds(20);
constexpr unsigned kMostWaits = 250;

struct Closes {
  // Nobody waits, nearly always: a close then costs no lock.
  std::atomic<unsigned> waiting{0};
  std::mutex mutex;
  std::condition_variable closed;
  unsigned long long count = 0;
};

// Never destroyed: files are closed while the process exits. Made in place,
// not on the heap: the first close may come from a destructor while memory
// runs out, where a failed allocation would end the process.
Closes& TheCloses() {
  alignas(Closes) static unsigned char storage[sizeof(Closes)];
  static Closes* const closes = new (storage) Closes;
  return *closes;
}

}  // namespace

std::size_t OpenFileLimit() {
#if defined(_WIN32)
  // The C runtime's own default for open descriptors.
  return 512;
#else
  static const std::size_t limit = [] {
    struct rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return std::size_t{256};
    if (files.rlim_cur < files.rlim_max) {
      const rlim_t soft = files.rlim_cur;
      files.rlim_cur = files.rlim_max;
      if (::setrlimit(RLIMIT_NOFILE, &files) != 0) files.rlim_cur = soft;
    }
    return files.rlim_cur == RLIM_INFINITY ? std::size_t{1} << 20 : static_cast<std::size_t>(files.rlim_cur);
  }();
  return limit;
#endif
}

// A close just before a waiter comes is missed; the waiter then waits one
// step longer.
void NoteFileClosed() {
  Closes& closes = TheCloses();
  if (closes.waiting.load(std::memory_order_relaxed) == 0) return;
  {
    const std::lock_guard lock(closes.mutex);
    ++closes.count;
  }
  closes.closed.notify_all();
}

bool WaitForAClose(unsigned Waits) {
  if (Waits >= kMostWaits) return false;
  const int reason = errno;
  Closes& closes = TheCloses();
  ++closes.waiting;
  {
    std::unique_lock lock(closes.mutex);
    const unsigned long long seen = closes.count;
    closes.closed.wait_for(lock, kWaitStep, [&] { return closes.count != seen; });
  }
  --closes.waiting;
  errno = reason;
  return true;
}

}  // namespace zorvik
