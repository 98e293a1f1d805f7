#include "platform/Thread.h"

#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#if defined(_WIN32) || defined(__EMSCRIPTEN__)

namespace zorvik {

// A Windows thread's stack is sized by the program file and a page's by the
// module's build, not by a limit of the user's.
Thread::Thread(std::function<void()> Body) : thread_(std::move(Body)) {}
Thread::Thread(Thread&& Other) noexcept = default;
void Thread::Join() { thread_.join(); }
void Thread::Detach() { thread_.detach(); }

int RunOnOwnStack(int (*Body)(int, char**), int Argc, char** Argv) { return Body(Argc, Argv); }

}  // namespace zorvik

#else
#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace zorvik {

namespace {

extern "C" void* RunBody(void* body) {
  const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(body));
  try {
    (*owned)();
  } catch (...) {
    // As a std::thread does with an exception nothing caught.
    std::terminate();
  }
  return nullptr;
}

std::unique_ptr<std::function<void()>> Owned(std::function<void()> body) {
  try {
    return std::make_unique<std::function<void()>>(std::move(body));
  } catch (const std::bad_alloc&) {
    throw std::system_error(ENOMEM, std::generic_category(), "pthread_create");
  }
}

// The stack with a page below it that no access may touch, so that a call
// too deep ends the process rather than writing over other memory.
std::size_t GuardBytes() {
  static const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

void* MapStack(std::size_t bytes) {
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_STACK)
  flags |= MAP_STACK;
#endif
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapped == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "mmap");
  if (::mprotect(mapped, GuardBytes(), PROT_NONE) != 0) {
    const int error = errno;
    ::munmap(mapped, bytes);
    throw std::system_error(error, std::generic_category(), "mprotect");
  }
  return mapped;
}

int StartOnStack(pthread_t& thread, void* stack, std::size_t bytes, void* body) {
  pthread_attr_t attributes;
  int error = ::pthread_attr_init(&attributes);
  if (error != 0) return error;
  error = ::pthread_attr_setstack(&attributes, static_cast<char*>(stack) + GuardBytes(), bytes - GuardBytes());
  if (error == 0) error = ::pthread_create(&thread, &attributes, RunBody, body);
  ::pthread_attr_destroy(&attributes);
  return error;
}

}  // namespace

Thread::Thread(std::function<void()> Body) : mapped_bytes_(kThreadStackBytes + GuardBytes()) {
  auto body = Owned(std::move(Body));
  stack_ = MapStack(mapped_bytes_);
  const int error = StartOnStack(thread_, stack_, mapped_bytes_, body.get());
  if (error != 0) {
    ::munmap(stack_, mapped_bytes_);
    throw std::system_error(error, std::generic_category(), "pthread_create");
  }
  body.release();  // the thread owns it now
}

Thread::Thread(Thread&& Other) noexcept
    : thread_(Other.thread_), stack_(Other.stack_), mapped_bytes_(Other.mapped_bytes_) {
  Other.stack_ = nullptr;
}

void Thread::Join() {
  ::pthread_join(thread_, nullptr);
  ::munmap(stack_, mapped_bytes_);
  stack_ = nullptr;
}

void Thread::Detach() {
  ::pthread_detach(thread_);
  stack_ = nullptr;
}

int RunOnOwnStack(int (*Body)(int, char**), int Argc, char** Argv) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= kThreadStackBytes) {
    return Body(Argc, Argv);
  }
  // The waiting thread takes no signal: blocked before the start, so that
  // none comes between, and unblocked again on the new thread.
  sigset_t all;
  sigset_t before;
  ::sigfillset(&all);
  ::pthread_sigmask(SIG_BLOCK, &all, &before);
  try {
    // The process ends on the new thread too: what runs at its exit (the
    // C library's handlers, a sanitizer's checks) has the same stack.
    Thread program([&] {
      ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
      std::exit(Body(Argc, Argv));
    });
    program.Join();
  } catch (const std::system_error&) {
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return Body(Argc, Argv);
  }
  // Not reached: the process ended on the new thread.
  std::abort();
}

}  // namespace zorvik
#endif
