#pragma once

namespace zorvik {

// Asks the C library to keep the memory the program frees for its next use,
// rather than hand it back to the system at once. A run converts thousands of
// files one after another, each taking and freeing the same few MiB of
// buffers; handed back every time, they would cost fresh page faults for
// every file. A hint: nothing changes where the library has no such setting.
void KeepFreedMemoryForReuse() noexcept;

// The other way round, for a long-running server whose threads take and free
// buffers of many sizes at random: every block of at least Bytes is mapped
// on its own and handed back to the system when freed. Without it the C
// library raises that limit to the largest block freed so far, and each
// thread's heap keeps what large blocks it once held. Each heap keeps up to
// Bytes free at its top as well: handing back every smaller block freed at
// the top would cost a fault for each of its pages at its next use, and a
// shootdown of the other threads' address caches. A hint as above.
void HandLargeBlocksBack(unsigned long Bytes) noexcept;

// Under a limit on the process's address space (ulimit -v), has every
// thread take its memory from the one heap: the C library would give each
// further thread a heap of its own, and each reserves 64 MiB of address
// space, so that a run with more threads fails for lack of memory where one
// with fewer works. Call it before any thread starts. A hint, as above.
void ShareOneHeapUnderAddressLimit() noexcept;

}  // namespace zorvik
