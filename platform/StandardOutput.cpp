#include "platform/StandardOutput.h"

#include <atomic>
#include <cerrno>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/Terminal.h"

// Writes to descriptor 1 (in binary mode on Windows, set at start-up); -1 on
// failure.
#if defined(_WIN32)
#include <io.h>

#include <algorithm>
#include <climits>

namespace zorvik {
namespace {

long long WriteSomeOut(const char* text, std::size_t count) {
  return ::_write(1, text, static_cast<unsigned>(std::min<std::size_t>(count, INT_MAX)));
}

}  // namespace
}  // namespace zorvik
#else
#include <unistd.h>

namespace zorvik {
namespace {

long long WriteSomeOut(const char* text, std::size_t count) { return ::write(STDOUT_FILENO, text, count); }

}  // namespace
}  // namespace zorvik
#endif

namespace zorvik {

namespace {

bool WriteOut(std::string_view text) {
  while (!text.empty()) {
    const long long n = WriteSomeOut(text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// No put area of its own: every piece of text arrives under the lock. Once
// ended, text is dropped without the lock: on Windows the process exits
// (and flushes std::cout) after its other threads are stopped, wherever they
// were.
class LockedOutput final : public std::streambuf {
 public:
  void End() {
    const std::lock_guard lock(mutex_);
    if (ended_) return;
    WritePending();
    int columns = 0;
    if (QueryConsoleWidth(columns)) WriteOut("\r\n");
    ended_ = true;
  }

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char text = traits_type::to_char_type(c);
    xsputn(&text, 1);
    return c;
  }

  std::streamsize xsputn(const char* text, std::streamsize count) override {
    if (ended_) return count;
    const std::lock_guard lock(mutex_);
    if (!ended_) pending_.append(text, static_cast<std::size_t>(count));
    return count;
  }

  int sync() override {
    if (ended_) return 0;
    const std::lock_guard lock(mutex_);
    return ended_ || WritePending() ? 0 : -1;
  }

 private:
  bool WritePending() {
    const bool written = WriteOut(pending_);
    pending_.clear();
    return written;
  }

  std::mutex mutex_;
  std::string pending_;
  std::atomic<bool> ended_ = false;
};

// Never destroyed: std::cout writes through it until the process is gone.
LockedOutput& TheOutput() {
  static LockedOutput* const output = new LockedOutput;
  return *output;
}

}  // namespace

void UseStandardOutput() { std::cout.rdbuf(&TheOutput()); }

void EndStandardOutput() { TheOutput().End(); }

}  // namespace zorvik
