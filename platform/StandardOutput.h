#pragma once
// Standard output as the messages and the status line reach it: text is
// collected and written out at each flush, under one lock. A signal that ends
// the run takes that lock to end the last line, so the line end comes after
// everything printed before it, and nothing printed later follows it.

namespace zorvik {

// Makes std::cout write through this output. Called once, before any thread
// starts.
void UseStandardOutput();

// Writes out what is pending, then, when standard output is a console, a line
// end, so that the cursor stands at the start of a fresh line. Whatever is
// printed afterwards is dropped: the process is about to end.
void EndStandardOutput();

}  // namespace zorvik
