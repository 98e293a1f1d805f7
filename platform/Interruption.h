#pragma once
// The catchable signals that ask a run to stop (SIGINT, SIGTERM and SIGHUP;
// on Windows Ctrl-C, Ctrl-Break and closing the console) end it cleanly: the
// run's unfinished work is removed (every temporary file, and the directories
// it made that are empty), outputs that have their final names stay, the last
// output line is ended, and the process then ends as the signal's default
// action ends it.

namespace zorvik {

// Call at the start of the process, before any thread starts: the signals
// are blocked in every thread, which inherit that from this one, and taken
// by one thread of their own. A signal the process was started to ignore
// stays ignored.
void EndCleanlyOnSignals();

}  // namespace zorvik
