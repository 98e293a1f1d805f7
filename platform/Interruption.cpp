#include "platform/Interruption.h"

#include <atomic>

namespace zorvik {

namespace {

// Set once, before the signals are taken.
std::atomic<void (*)()> the_cleanup{nullptr};

void CleanUp() { the_cleanup.load()(); }

}  // namespace

}  // namespace zorvik

#if defined(_WIN32)
#include <windows.h>

namespace zorvik {

namespace {

// Runs on a thread of its own that the system starts. Returning FALSE hands
// the event on to the default handler, which ends the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT) CleanUp();
  return FALSE;
}

}  // namespace

void EndCleanlyOnSignals(void (*Cleanup)()) {
  the_cleanup = Cleanup;
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace zorvik
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <system_error>

#include "platform/Thread.h"

namespace zorvik {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

bool Ignored(int signal_number) {
  struct sigaction action {};
  return ::sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

[[noreturn]] void EndLikeTheSignal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  ::sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t just_this;
  ::sigemptyset(&just_this);
  ::sigaddset(&just_this, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
  ::raise(signal_number);
  // Not reached: the default action of these signals ends the process.
  ::_exit(128 + signal_number);
}

}  // namespace

void EndCleanlyOnSignals(void (*Cleanup)()) {
  the_cleanup = Cleanup;
  sigset_t signals;
  ::sigemptyset(&signals);
  bool any = false;
  for (const int signal_number : kStopSignals) {
    if (Ignored(signal_number)) continue;
    ::sigaddset(&signals, signal_number);
    any = true;
  }
  if (!any) return;
  ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  try {
    // Detached: it waits until the process ends, normally or by a signal.
    Thread([signals] {
      int signal_number = 0;
      while (::sigwait(&signals, &signal_number) != 0) {
      }
      CleanUp();
      EndLikeTheSignal(signal_number);
    }).Detach();
  } catch (const std::system_error&) {
    // No thread to take them: the signals keep their default action.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
}

}  // namespace zorvik
#endif
