#pragma once
// Threads with a stack of the program's own size. The system's default size
// follows the limit on the stack (ulimit -s): a few KiB under a low limit,
// too little for a conversion, and under the usual one 8 MiB or more of
// address space for each thread, which then lacks for buffers under a limit
// on memory (ulimit -v), so that a larger limit failed where a smaller one,
// too small for the threads, did not.

#include <cstddef>
#include <functional>

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
#include <thread>
#else
#include <pthread.h>
#endif

namespace zorvik {

// Far more than the program's deepest calls need (a few KiB for a block's
// samples, a frame for each level of a directory chain made).
inline constexpr std::size_t kThreadStackBytes = std::size_t{1} << 20;

class Thread {
 public:
  // Starts Body on a new thread. Throws std::system_error when the system
  // gives no thread (a limit on threads, or no memory for its stack).
  explicit Thread(std::function<void()> Body);
  Thread(Thread&& Other) noexcept;
  Thread& operator=(Thread&&) = delete;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  // A thread must be joined or detached first.
  ~Thread() = default;

  // Waits for the thread to return; its stack is given back to the system.
  void Join();
  // It then runs on its own until the process ends; its stack stays.
  void Detach();

 private:
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
  std::thread thread_;
#else
  pthread_t thread_{};
  // Mapped here rather than by the C library, which keeps the stacks of
  // ended threads for reuse: given back at once, their address space serves
  // the memory the run needs next.
  void* stack_ = nullptr;
  std::size_t mapped_bytes_ = 0;
#endif
};

// Where the limit on the stack (which sizes the stack of the process's
// first thread, the calling one) is below the size above: runs Body(Argc,
// Argv) on a thread of that size while the calling thread waits, and ends
// the process there with its result as the exit code; signals go to the
// other threads, never to the waiting one. Otherwise, or where no thread can
// be had, Body runs on the calling thread, whose stack grows as it needs up
// to the limit and reserves nothing beforehand, and its result is returned.
int RunOnOwnStack(int (*Body)(int, char**), int Argc, char** Argv);

}  // namespace zorvik
