#pragma once
// The catchable signals that ask a run to stop (SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl-C, Ctrl-Break and closing the console) end it cleanly: the
// caller's clean-up runs (it removes the run's unfinished work and ends the
// last output line), and the process then ends as the signal's default
// action ends it.

namespace zorvik {

// Call at the start of the process, before any thread starts: the signals
// are blocked in every thread, which inherit that from this one, and taken
// by one thread of their own. A signal the process was started to ignore
// stays ignored. Cleanup runs on that thread, or on one the system starts,
// while the other threads go on: it must keep them from making what it
// removes.
void EndCleanlyOnSignals(void (*Cleanup)());

}  // namespace zorvik
