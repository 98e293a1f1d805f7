#pragma once

namespace zorvik {

// Asks the C library to keep the memory the program frees for its next use,
// rather than hand it back to the system at once. A run converts thousands of
// files one after another, each taking and freeing the same few MiB of
// buffers; handed back every time, they would cost fresh page faults for
// every file. A hint: nothing changes where the library has no such setting.
void KeepFreedMemoryForReuse() noexcept;

}  // namespace zorvik
